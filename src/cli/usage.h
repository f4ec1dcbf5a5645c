// The front end's fixed texts.
#pragma once

// The usage text: its seven lines, then the examples of /check, /png, /sheet,
// the patch switches, /display /slots and /version.
void print_usage();

// "tvn " and the version the build was given (CMake's project version), one line.
void print_version();

// The three-line example shown for "/display" without a setting.
void print_display_example();

// The message sequence, with its 1+1+1+2 second pauses, that precedes a dump
// asked for with "/m".
void dump_interlude();
