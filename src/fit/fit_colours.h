// The fit's colours: at most 31 game colours for the drawn cells (entry 0
// stays for the see-through ones), chosen in Oklab, where distance is what a
// person sees.
#pragma once

// Fills FitPalette from FitCells. When the drawn cells' game colours number
// 31 or fewer, they are the palette exactly. Otherwise the cells are split
// into 31 groups (the group with the largest spread split at its mean, along
// its widest axis, until there are 31), the groups refined as k-means in
// Oklab, their centres put on the game's 15-bit grid, and the grid colours
// then moved a level at a time while that lowers the total squared distance
// from each cell to its nearest entry. Entries are in order of lightness.
// Each drawn cell then takes its nearest entry, or with FitRequest's dither
// the nearest after the damped error diffused from its neighbours (the rows
// taken each the other way), among the entries not much farther from its own
// colour than its nearest, in Oklab and in CIE94.
void choose_fit_colours();
