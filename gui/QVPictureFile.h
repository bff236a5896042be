// Pictures for the picture windows: which file to show on the display, decoding it with our
// own image loader, and the flat placeholder shown when a picture cannot be read. Main
// thread (they build toolkit images and draw on windows).
#pragma once

#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/string.h>

class wxWindow;
class wxPaintEvent;

// On a display of scale 2 (above 1.99) the companion "name@2x.ext" when it exists, else the
// file itself.
wxString chooseScaledPicture(wxString const& file, double scale);

// Decodes the file into `image` (with its alpha when it has one); false when it cannot.
bool loadPictureImage(wxString const& file, wxImage& image);

// A flat, neutral grey picture of the given size.
wxImage placeholderPicture(int width, int height);

// The shared paint handler: the bitmap at 0, 0, or the event passed on when there is none.
void paintPicture(wxWindow* window, wxBitmap const& bitmap, wxPaintEvent& event);
