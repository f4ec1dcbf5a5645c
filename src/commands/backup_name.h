// Keeping an earlier portrait file before a command writes over it: the dump
// keeps a file that is not the image's portrait, the fit any file that is not
// the portrait it makes now.
#pragma once

// Gives the file at path the first free numbered name beside it, PATH.~1~,
// PATH.~2~ ... (as GNU tools number their backups), never over a file there,
// and prints "Kept PATH as PATH.~N~: <why>" after `before` (a line feed that
// ends a progress text, or ""). When it cannot, ends the process with 73:
// "ERROR: Cannot keep PATH under a backup name; <why_kept>, so it is not
// written over".
void keep_under_backup_name(const char* path, const char* why, const char* why_kept, const char* before);
