// "/dump": every ROM-resident portrait to portraits/NN.bmp.
#pragma once

void dump_portraits(const char* rom_path);
