// FormatMaskText: lays a value over an edit mask, as a masked input field would show it.
//
// An edit mask has up to three fields separated by ";": the mask itself, whether the value
// holds the mask's literal characters ("0": it does not; anything else or nothing: it does),
// and the blank character shown in input positions the value leaves empty (default "_").
//
// Mask characters:
//   L  a letter (required)        l  a letter (optional)
//   A  a letter or digit (req.)   a  a letter or digit (optional)
//   C  any character (required)   c  any character (optional)
//   0  a digit (required)         9  a digit (optional)
//   #  a digit, "+" or "-" (optional)
//   >  the following input characters in upper case, until "<"
//   <  the following input characters in lower case, until ">"; "<>" ends case conversion
//   !  optional characters are given at the end: a short value is aligned right
//   \  the next mask character is a literal
//   :  the time separator ":";  /  the date separator "-";  _  a blank " "
// Any other character is a literal that appears in the result as it stands. The characters a
// value supplies are not checked against their input positions: the result shows the value as
// given, fitted to the mask. A mask without positions (empty) returns the value as it is.
//
// How a value shorter (or longer) than the mask is filled:
// - Literals not in the value ("0" in the second field): the value's characters fill the
//   input positions from the left, and input positions left over show the blank character.
//   After "!" they fill from the right, so the left-over positions come first. Characters
//   beyond the last input position are dropped (with "!", the first ones).
// - Literals in the value (the default): the value is split at the mask's literals. For each
//   run of input positions, the value's characters up to the literal that ends the run (or as
//   many as the run holds) fill it as above, left-aligned, or right-aligned after "!"; a value
//   character equal to that literal is then taken as the literal. So "12-5" over "00-00" gives
//   "12-5_" and "1-5" gives "1_-5_".
#pragma once

#include <string>
#include <string_view>

namespace kolvane {

// [value] laid over [editMask] (see above).
std::u16string FormatMaskText(std::u16string_view editMask, std::u16string_view value);

}  // namespace kolvane
