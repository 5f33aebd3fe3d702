// The picture slots of layer 1, as far as the compositor asks about them.
#pragma once

// Whether a loaded picture slot overlaps the rectangle, so that the compositor need not
// clear the screen under it.
int SubGrpCoversRect(int left, int top, int right, int bottom);
