#pragma once

#include <QString>

#include <string_view>

namespace vemlok {

// UTF-8 as a text, every character kept: the toolkit's decoder drops a leading U+FEFF, which in a
// stored text is part of it, not a mark of the encoding.
QString textFromUtf8(std::string_view utf8);

} // namespace vemlok
