/*
 * Sets the ink colour as the house outline of ve::Label.
 */
#include "ui/CTextStyle.h"

#include "engine/render/Label.h"

void CTextStyle::install() { ve::Label::setHouseOutline(kInk); }
