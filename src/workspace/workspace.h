// The process-wide workspace: every buffer the tool works on, as fixed storage.
// It is zero when the process starts and is never allocated or freed; each
// command reuses the same buffers for every player slot in turn.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// A SNES CPU address: bank in bits 16-23, offset in the bank in bits 0-15.
// Bits 24-31 carry whatever the game's table stores and take no part in mapping.
using SnesAddress = std::uint32_t;

inline constexpr int player_slot_count = 170;        // slots 0x00 to 0xA9
inline constexpr int portrait_width = 48;
inline constexpr int portrait_height = 56;
inline constexpr int tile_block_size = 1680;         // 42 tiles of 40 bytes
inline constexpr int pixel_block_size = 2688;        // 48 x 56 one-byte indices
inline constexpr int palette_colour_count = 32;
inline constexpr int snes_palette_size = 64;         // 32 colour words
inline constexpr int bmp_palette_size = 128;         // 32 four-byte entries
inline constexpr int portrait_data_size = tile_block_size + snes_palette_size;  // 1,744
inline constexpr int file_colour_table_entries = 256;  // the most an 8-bit image's table holds
inline constexpr int bitmap_read_size = 8192;          // a portrait bitmap is under 4 KB
inline constexpr int png_pixel_buffer_size = pixel_block_size * 8;  // a decoded portrait: 16-bit RGBA at most

// The file format of the portrait files: "/png" chooses PNG.
enum PortraitFormat : std::uint8_t { portrait_bmp = 0, portrait_png = 1 };

// What the insert makes: the image changed in place, or (with "/ips" or
// "/bps") a patch beside it, the image left as it is.
enum PatchFormat : std::uint8_t { patch_none = 0, patch_ips = 1, patch_bps = 2 };

// Where libpng and zlib take their memory while one PNG is read or written:
// zlib's compressor needs about 270 KB, the rest a few KB.
struct PngArena {
  // A fit's picture 65,535 pixels wide takes two 16-bit rows; each block is
  // aligned as malloc aligns it.
  alignas(std::max_align_t) std::uint8_t bytes[(1 << 21) + (1 << 17)];
  std::size_t used;
  bool refused;  // an allocation did not fit: libpng's error is then out of memory
};

struct png_struct_def;  // libpng's reader or writer
struct png_info_def;    // and its image information

struct PngCodec {
  png_struct_def* png;  // null unless a PNG is being read or written
  png_info_def* info;
  bool writing;
  std::int64_t read_position;  // where the reader takes its next bytes from
  char error[128];      // libpng's message for the error that stopped it
};

struct RomImage {
  FileHandle file;
  std::uint8_t is_open;
  std::int64_t size;      // measured once by rom_open; 64-bit so huge files cannot wrap
  char identity[7];       // six bytes from 0x7FB0 and a terminating zero
  FileIdentity file_identity;  // which file it is, learnt as it was opened
};

struct PortraitTable {
  SnesAddress entry[player_slot_count];
};

struct NameTable {
  SnesAddress entry[player_slot_count];
};

// One portrait in the game's format: 42 tiles of 8x8 pixels, 5 bitplanes each.
struct TileBlock {
  std::uint8_t bytes[tile_block_size];
};

// One portrait as colour indices, 56 rows of 48, bottom row first.
struct PixelBlock {
  std::uint8_t bytes[pixel_block_size];
};

// 32 little-endian colour words: red bits 0-4, green 5-9, blue 10-14.
struct SnesPalette {
  std::uint8_t bytes[snes_palette_size];
};

// 32 BMP colour-table entries: blue, green, red, reserved.
struct BmpPalette {
  std::uint8_t bytes[bmp_palette_size];
};

// The header fields a portrait bitmap carries, in file order.
struct BitmapHeader {
  std::uint16_t signature;
  std::uint32_t file_size;
  std::uint32_t pixel_offset;
  std::uint32_t info_header_size;
  std::int32_t width;
  std::int32_t height;
  std::uint16_t planes;
  std::uint16_t bits_per_pixel;
  std::uint32_t compression;
  std::uint32_t image_size;
  std::uint32_t colours_used;
  std::uint32_t colours_important;
};

// A portrait's colour table as its file gives it, before its colours are
// fitted into the game's 32: up to 256 entries laid out as in a BMP (blue,
// green, red, a fourth byte). Entries past those the reader loaded are black.
struct FileColourTable {
  std::uint8_t bytes[4 * file_colour_table_entries];
  std::uint32_t entries;  // entries the file's table holds
  bool by_colour;         // a PNG taken by colour, not by index: its table is in first-appearance order
};

// The portrait a slot holds when the insert's walk comes to it: its 1,744
// bytes (tiles, then palette) as the image has them with the portraits the
// walk encoded before laid over, and the same decoded as the dump decodes
// them. A file is compared with it before its colours are fitted.
struct CurrentPortrait {
  std::uint8_t bytes[portrait_data_size];
  std::uint16_t words[palette_colour_count];    // each entry's colour, bit 15 clear
  bool loaded;                                  // false outside an insert's walk: nothing to compare with
  PixelBlock pixels;                            // entries 0 to 31, bottom row first; decoded when compared
  bool pixels_decoded;                          // pixels holds this portrait's
  bool in_game_order;                           // the file read last is in the game's order (gfx/edit_mapping.h)
};

// Slots whose 1,744 bytes (all inside the image) overlap another's: for
// each, the first earlier slot it shares bytes with and the last later one
// (-1: none); and, for the insert, whether its file was found to edit the
// image's portrait.
struct SharedSlots {
  std::int16_t earlier[player_slot_count];
  std::int16_t last_later[player_slot_count];
  bool edited[player_slot_count];
  bool pending[player_slot_count];  // the in-place insert: encoded and collected, not yet said
};

// The game colours (15-bit words) a portrait file shows, one bit each: how
// many there are when a file has too many.
struct GameColourSet {
  std::uint8_t seen[32768 / 8];
};

// The one portrait file (BMP or PNG) that can be open at a time, with the
// first bytes of a file being read as one read brought them in, or the bytes
// of a file being written not yet written out, and for a PNG the codec
// working on it.
struct BitmapFile {
  FileHandle file;
  std::uint8_t is_open;
  std::size_t loaded;  // bytes of the file in bytes[]
  std::int64_t size;   // a file opened to be read: its size at the open
  bool whole;          // the file ended within bytes[]: there is nothing more to read
  std::size_t pending;    // a file being written: bytes waiting in bytes[]
  std::int64_t written;   // and bytes already written out
  std::int64_t replaced_size;  // the bytes the file had before, cut at the close beyond those written
  bool write_failed;
  bool created;       // opened by create_bitmap_file, to be written
  bool signals_held;  // from the first create of a file being written to its close (bitmap/bitmap_file.h)
  PngCodec png;
  std::uint8_t bytes[bitmap_read_size];
  std::uint8_t png_pixels[png_pixel_buffer_size];  // a PNG's rows, top row first
};

// A command's output written under a temporary name and renamed into place
// when complete (commands/staged_file.h), its bytes gathered in a buffer and
// written out a buffer at a time at their offsets, as a portrait file's are.
inline constexpr int staged_path_size = 4096;
inline constexpr int staged_buffer_size = 1 << 16;

struct StagedFile {
  char final_name[staged_path_size];
  char temporary_name[staged_path_size + 32];  // the final name and a unique suffix
  FileHandle file;
  std::uint8_t is_open;
  std::size_t pending;   // bytes waiting in bytes[]
  std::int64_t written;  // and bytes already written out
  bool write_failed;
  std::uint8_t bytes[staged_buffer_size];
};

// An insert's changes, collected for a patch or in a dry run
// (patch/patch_changes.h): at most one portrait a slot, and the image's bytes
// under them before and after.
inline constexpr int patch_span_capacity = player_slot_count * portrait_data_size;  // 296,480 bytes

struct PatchChanges {
  int portraits;
  int spans;
  std::uint32_t offset[player_slot_count];                    // each collected portrait's offset, in slot order
  std::uint8_t portrait[player_slot_count][portrait_data_size];
  std::uint32_t span_offset[player_slot_count];  // the merged ranges they cover, in file order
  std::uint32_t span_length[player_slot_count];
  std::uint32_t span_base[player_slot_count];    // where each span's bytes start in source[] and target[]
  std::uint8_t source[patch_span_capacity];      // the image's bytes there
  std::uint8_t target[patch_span_capacity];      // and the patched image's
};

// Bytes of the image read at a time when a patch's checksums are computed.
inline constexpr int image_chunk_size = 1 << 16;

// The contact sheet's grid (commands/sheet.h) and one row of its cells.
inline constexpr int contact_sheet_columns = 10;
inline constexpr int contact_sheet_rows = 17;  // 170 slots
inline constexpr int contact_cell_width = 104;
inline constexpr int contact_cell_height = 138;
inline constexpr int contact_sheet_width = contact_sheet_columns * contact_cell_width;
inline constexpr int contact_key_height = 24;  // below the cells: what the checkerboard means
inline constexpr int contact_sheet_height = contact_sheet_rows * contact_cell_height + contact_key_height;

struct ContactSheetBand {
  PixelBlock pixels[contact_sheet_columns];
  std::uint8_t colours[contact_sheet_columns][palette_colour_count][3];  // red, green, blue
  bool present[contact_sheet_columns];  // the slot's portrait lies in the image
};

// The console text not yet written to standard output (cli/console_output.h).
inline constexpr int console_buffer_size = 4096;  // 4 KB a write

struct ConsoleText {
  std::size_t used;
  bool write_failed;  // a write of standard output failed: what follows is dropped
  char bytes[console_buffer_size];
  char print[console_buffer_size];  // one print as the C library formats it, before it joins bytes[]
};

// The program form of the tool's answers (cli/program_lines.h): whether it is
// on, and the console text held for the next record's messages.
struct ProgramLines {
  bool on;
  bool in_message;  // the last held message has no line end yet
  bool streaming;   // a note record is open, its one message going out as printed
  std::uint32_t held;
  char messages[4096];  // escaped, each ended by a line feed
};

// A fit (commands/fit.h): a picture of any size, up to picture_side_limit
// pixels a side, taken a row at a time into the 48 x 56 cells of a portrait.
inline constexpr int picture_side_limit = 65535;
inline constexpr int fit_cell_count = pixel_block_size;  // cells top row first
inline constexpr int picture_read_size = 1 << 16;        // bytes of a JPEG brought in at a time
inline constexpr int fit_clear_limit = 32;              // /clear X,Y points in one fit
inline constexpr int fit_clear_tolerance = 15;          // a fill's tolerance when none is given

// What the command line asks of the fit: a crop box, a background point.
// A /clear point of the upright picture, and its fill's tolerance: the
// colour distance from the point's cell, in hundredths of Oklab.
struct FitClearPoint {
  std::int64_t x, y;
  int tolerance;
};

struct FitRequest {
  bool crop_given;
  std::int64_t crop[4];  // x, y, width, height in the upright picture's pixels
  bool clear_given;      // a /clear of either form
  int clear_count;       // the /clear X,Y points, each its own fill
  FitClearPoint clear[fit_clear_limit];
  bool clear_border;     // /clear border: the background touching the picture's border
  int border_tolerance;
  bool dither;
  bool middle;  // /middle: the largest 48:56 box centred, no face looked for
};

// How the crop box was chosen: given (/crop), on the face found, on the
// opaque pixels (no face, some transparent pixels), or the middle box.
enum FitFraming : std::uint8_t { framed_by_crop, framed_on_face, framed_on_opaque, framed_in_middle };

// The picture as its reader describes it, the crop, and the sums of each
// cell: each pixel's linear light (times its alpha) and alpha, weighted by
// how much of the pixel falls in the cell.
struct FitScale {
  int stored_width, stored_height;  // as the file stores it
  int orientation;                  // 1 to 8, as the JPEG's orientation tag numbers them
  int width, height;                // upright
  int crop_x, crop_y, crop_width, crop_height;
  bool translucent;                 // a pixel whose alpha is not full
  FitFraming framing;
  bool faces_looked_for;
  int faces;                        // the faces found
  int face_x, face_y, face_width, face_height;  // the largest, in the upright picture's pixels
  // What the sums are taken over: a grid of the picture's pixels (unit 1),
  // of a JPEG's pixels decoded at 1 / reduced_by, or of PictureCopy's cells.
  int reduced_by;                   // the JPEG decoder's scale: 1, 2, 4 or 8
  int unit;                         // the picture's pixels a grid point stands for, a side
  int grid_width, grid_height;      // as stored
  int box_x, box_y, box_width, box_height;  // the crop on the grid, upright
  std::uint8_t first_cell[2][picture_side_limit];   // x, y: the first cell a coordinate of the crop falls in
  std::uint8_t first_weight[2][picture_side_limit]; // and its share of it, out of 48 (x) or 56 (y)
  std::uint64_t line[portrait_height][4];           // one row's sums along it
  std::uint64_t sums[fit_cell_count][4];            // red, green, blue, alpha
  alignas(16) std::uint8_t row[4 * picture_side_limit + 64];  // one decoded row, RGB or RGBA
};

// The picture reduced for the framing, when the box is chosen from what it
// shows: each cell the sums of factor x factor of the decoded pixels (linear
// light times alpha, alpha; shift bits dropped from each when a cell holds
// so many that they would overflow), at most face_copy_side_limit cells a
// side; then grey, upright, for the face detector.
inline constexpr int face_copy_side_limit = 512;
struct PictureCopy {
  bool collecting;  // the rows go here; the box is chosen once the picture is read
  int factor, shift;
  int width, height;  // as stored
  int source_width, source_height;  // the decoded pixels', as stored
  std::uint32_t sums[face_copy_side_limit * face_copy_side_limit][4];
  std::uint8_t grey[face_copy_side_limit * face_copy_side_limit];
};

// The scaled portrait: each cell drawn or see-through, its colour in linear
// light (0 to 65535) and in Oklab, and the nearest game colour.
struct FitCells {
  bool drawn[fit_cell_count];
  double linear[fit_cell_count][3];
  double lab[fit_cell_count][3];
  std::uint16_t word[fit_cell_count];
  int drawn_count;
  int cleared;                   // cells the background fill made see-through
  std::uint16_t fill_queue[fit_cell_count];
  bool solid[fit_cell_count];    // drawn as the picture's alpha gives it, before any fill
  bool filled[fit_cell_count];   // reached by the fill being made
};

// The fit's palette: entries 1 to entries drawn, each a game colour; each
// drawn cell's entry. The working sums of the colour search beside them.
struct FitPalette {
  int entries;
  std::uint16_t word[palette_colour_count];
  double lab[palette_colour_count][3];
  double cielab[palette_colour_count][3];  // made for the dithering's guard
  std::uint8_t entry_of[fit_cell_count];
  int point_count;
  std::uint16_t point_cell[fit_cell_count];  // the drawn cells, in order
  std::uint16_t order[fit_cell_count];       // points grouped by cluster while the palette is first split
  std::uint16_t split_high[fit_cell_count];  // and the upper half of the group being split
  double best[fit_cell_count], second[fit_cell_count];  // squared distances to the nearest entries
  double best_root[fit_cell_count], second_root[fit_cell_count];
  std::uint8_t nearest[fit_cell_count];
  std::uint8_t word_lab_known[32768 / 8];  // a bit a game colour: its Oklab is in word_lab
  double word_lab[32768][3];               // game colours in Oklab, each made when first compared
};

// A part of a command that may fail on its own, the command going on
// (cli/report.h, run_part): where its failure returns to, and its status.
struct PartRecovery {
  bool armed;
  int status;
  std::jmp_buf point;
};

// A /fit of several pictures (commands/fit_roster.h): the entries of the
// folder being worked through, sorted by name, and which picture of the run
// took each slot.
inline constexpr int folder_entry_capacity = 8192;
inline constexpr int folder_name_capacity = 1 << 18;  // 256 KB of names
inline constexpr int roster_path_size = 4096 + 256;

struct FitRoster {
  int entries;
  std::uint32_t used;
  bool overflow;  // the folder held more than the listing takes
  std::uint32_t name_at[folder_entry_capacity];
  char names[folder_name_capacity];
  char path[roster_path_size];             // the folder's name, the separator and an entry's
  char taken_by[player_slot_count][256];   // the picture that took the slot in this run ("": none)
};

struct Workspace {
  RomImage rom;
  ConsoleHandle console_handle;
  bool console_is_terminal;           // standard output is a console: flush every print
  bool show_snes_addresses;
  PortraitFormat portrait_format;
  PatchFormat patch_format;
  bool dry_run;                       // /check: refusals are listed, not fatal, and nothing is written
  bool fitting;                       // /fit: its picture, a portrait file too, is only read
  int first_refusal;                  // the status of the dry run's first refused bitmap (0: none)
  int last_refusal;                   // and of its last
  bool quiet_read;                    // a portrait file read only to compare it: no line, no status, no end
  char portrait_name_buffer[64];
  std::uint8_t table_word_buffer[2];  // read buffer of the portrait table loader
  ConsoleText console_text;
  PortraitTable portrait_table;
  SnesPalette snes_palette;
  BmpPalette bmp_palette;
  BitmapHeader bitmap_header;
  CurrentPortrait current_portrait;
  FileColourTable file_colours;
  TileBlock tile_block;
  PixelBlock pixel_block;
  PatchChanges patch;
  SharedSlots shared;
  BitmapFile bitmap_file;
  StagedFile staged_file;
  NameTable name_table;
  GameColourSet colour_set;
  std::uint8_t image_chunk[image_chunk_size];
  char patch_name_buffer[staged_path_size];
  PngArena png_arena;
  ContactSheetBand sheet_band;
  FitRequest fit_request;
  FitScale fit_scale;
  PictureCopy picture_copy;
  FitCells fit_cells;
  FitPalette fit_palette;
  std::uint8_t picture_bytes[picture_read_size];
  std::uint8_t sheet_row[3 * contact_sheet_width];  // one row of the contact sheet, RGB
  ProgramLines program_lines;
  PartRecovery part_recovery;
  FitRoster fit_roster;
};

extern Workspace workspace;

// The workspace back to zero, as at the start of the process (a run of the
// page's program, a fuzzer's or a unit test's case), in place: it is too
// large for a zero copy on the stack.
void clear_workspace();
