// A portrait file that edits the portrait its slot holds, placed on that
// portrait's own palette: a pixel the user left alone keeps its entry, and
// none moves into entry 0, which the console may not draw.
#pragma once

enum EditPlacement {
  edit_not_placed,  // no portrait to compare with, not an edit, or in the game's order
  edit_placed,      // BmpPalette and PixelBlock hold the placed portrait
  edit_refused,     // no room: more game colours than the 32 entries hold; nothing changed
};

// What a placed edit did with entry 0, which the console may not draw.
struct EntryZeroNotes {
  int drawn_pixels;            // pixels not at entry 0 today that are there now
  int background_colours;      // colours today's entry-0 pixels show when all changed, in more than one, else 0
  bool background_in_entry_0;  // one of those (not today's) holds entry 0
};

// Compares the file (FileColourTable and PixelBlock, every value with its
// entry in the table) with the CurrentPortrait. A pixel is unchanged when its
// game colour is the one the portrait shows there; an entry is recoloured
// when all of its pixels show one colour in the file. The file is an edit when
// at least half its pixels are unchanged or lie in a recoloured entry. It is
// in the game's order when it is indexed and every entry below 32 its pixels
// use holds the portrait's own colour there or one no pixel of the portrait
// shows (the CurrentPortrait notes it: drawn_pixels_at_entry_0 then counts).
// An edit not in the game's order is placed: unchanged pixels keep their
// entries; a recoloured entry above 0 keeps its place or joins the lowest
// entry above 0 already holding its colour; entry 0 recoloured as a whole
// (the background in one new colour) stays entry 0. Every other pixel, from
// the top row down, takes the lowest entry above 0 holding its colour, else
// its own entry (above 0) while no pixel has taken it, else the lowest free
// entry above 0, else one that merging two entries of one colour above 0
// frees; else it joins entry 0 when that holds its colour. Entry 0 is then
// left for one colour that still has no entry: when no unchanged pixel holds
// entry 0 (a recoloured background rather joins an entry above 0 of its
// colour), the colour with the fewest pixels, of that one and those of
// entries that only changed pixels hold, takes entry 0, and the other its
// entry. Untouched pixels above entry 0 never move into it. With no room
// left the verdict is edit_refused, for the caller to refuse the file.
// Each entry's word is its pixels' colour; an entry no pixel uses keeps the
// portrait's word (bit 15 clear). notes says what entry 0 got. Anything else
// changes nothing.
EditPlacement place_edit(EntryZeroNotes& notes);

// For a file in the game's order that edits the CurrentPortrait (at least
// half its pixels keep their entry or their colour): its pixels at entry 0
// (the PixelBlock, BmpPalette) that the portrait has elsewhere; 0 for any
// other file. Decodes the portrait's pixels if place_edit did not.
int drawn_pixels_at_entry_0();

// After the insert encoded the file (TileBlock, SnesPalette): when the tiles
// are the CurrentPortrait's and every colour word is its word but for bit 15,
// the SnesPalette takes the stored words, so that an untouched portrait is
// written back as it was, bit 15 included. True then.
bool keep_untouched_portrait();
