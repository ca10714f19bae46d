/*
 * Supplies fixed, fully opaque colours, each through an inline function that builds a QColor from
 * its red, green and blue bytes, so several sources can include the header without duplicate
 * definitions or shared global objects; deepOrange600, for instance, gives red 244, green 81, blue
 * 30.
 */
#pragma once

#include <QColor>

// The material palette shades the compliance screen shows its states in.
namespace vemlok::compliance::palette {

inline QColor deepOrange600() {
    return QColor(0xF4, 0x51, 0x1E);
}
inline QColor teal600() {
    return QColor(0x00, 0x89, 0x7B);
}
inline QColor blueGrey500() {
    return QColor(0x60, 0x7D, 0x8B);
}
inline QColor blueGrey700() {
    return QColor(0x45, 0x5A, 0x64);
}
inline QColor green700() {
    return QColor(0x38, 0x8E, 0x3C);
}
inline QColor indigo700() {
    return QColor(0x30, 0x3F, 0x9F);
}
inline QColor red600() {
    return QColor(0xE5, 0x39, 0x35);
}
inline QColor red700() {
    return QColor(0xD3, 0x2F, 0x2F);
}
inline QColor orange600() {
    return QColor(0xFB, 0x8C, 0x00);
}
inline QColor amber800() {
    return QColor(0xFF, 0x8F, 0x00);
}
inline QColor amber900() {
    return QColor(0xFF, 0x6F, 0x00);
}

} // namespace vemlok::compliance::palette
