/*
 * Scoped constants for aligning text across and down; LEFT and TOP are 0.
 */
#pragma once

namespace ve {

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

}  // namespace ve
