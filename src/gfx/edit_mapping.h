// A portrait file that edits the portrait its slot holds, placed on that
// portrait's own palette: a pixel the user left alone keeps its entry, and
// entry 0, which the console may not draw, keeps the pixels it has.
#pragma once

enum EditPlacement {
  edit_not_placed,  // no portrait to compare with, not an edit, or in the game's order
  edit_placed,      // BmpPalette and PixelBlock hold the placed portrait
  edit_refused,     // no room: more game colours than the 32 entries hold; nothing changed
};

// Compares the file (FileColourTable and PixelBlock, every value with its
// entry in the table) with the CurrentPortrait. A pixel is unchanged when its
// game colour is the one the portrait shows there; an entry is recoloured
// when all of its pixels show one colour in the file. The file is an edit when
// at least half its pixels are unchanged or lie in a recoloured entry. It is
// in the game's order when it is indexed and every entry below 32 its pixels
// use holds the portrait's own colour there or one no pixel of the portrait
// shows.
// An edit not in the game's order is placed: unchanged pixels keep their
// entries; a recoloured entry keeps its place or joins the lowest entry
// already holding its colour (entry 0 always keeps its place); every other
// pixel, from the top row down, takes the lowest entry holding its colour
// (entry 0 only for a pixel at entry 0 today), else its own entry while no
// pixel has taken it, else the lowest free entry from 1 up, entry 0 last;
// with none free, duplicate entries above 0 merge, then a pixel of entry 0's
// colour joins it, then a duplicate of entry 0 merges into it, and last the
// verdict is edit_refused, for the caller to refuse the file.
// Each entry's word is its pixels' colour; an entry no pixel uses keeps the
// portrait's word (bit 15 clear). When pixels not at entry 0 today end there,
// entry_0_pixels is how many pixels entry 0 then has (else 0). Anything else
// changes nothing.
EditPlacement place_edit(int& entry_0_pixels);
