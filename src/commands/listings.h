// "/display /faces" and "/display /names": where the 170 portraits and name
// records lie, as file offsets or (with "/m") SNES addresses. Both open the
// ROM image first (which may end the process) and close it at the end.
#pragma once

// Portrait addresses; RAM-resident entries are printed highlighted.
void list_portrait_addresses(const char* rom_path);

// Name-record addresses; no RAM test and no highlight.
void list_name_addresses(const char* rom_path);
