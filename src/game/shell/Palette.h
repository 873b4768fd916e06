#pragma once

#include "engine/core/Math.h"

namespace tessaly {

// Every colour the game's screens paint with, by what it is for. A screen names its colours from
// here, never with a hex value of its own, so one change recolours every screen alike.
namespace Palette {

using engine::Color;

// Surfaces.
constexpr Color BOARD = Color::Rgb(0xF4F1EA);         // the light ground of every page
constexpr Color WHITE = Color::Rgb(0xFFFFFF);         // cards, panels, captions on buttons
constexpr Color HEADER_BAND = Color::Rgb(0xFCFBF7);   // the game board's header, under the tiles
constexpr Color ROW = Color::Rgb(0xE2E5EB);           // a row of the key bindings
constexpr Color BAR = Color::Rgb(0x1E2230);           // top bars, headers, dark buttons and strips
constexpr Color SLATE = Color::Rgb(0x2E3447);         // pills on a bar, the preview's lane
constexpr Color NIGHT = Color::Rgb(0x151926);         // the splash, the tap-test panel
constexpr Color NIGHT_DEEP = Color::Rgb(0x12141C);    // the house video's screen
constexpr Color BACKDROP = Color::Rgb(0x0B0D14, 0.6f);   // behind a dialog
constexpr Color DIM = Color::Rgb(0x0B0D14, 0.62f);       // behind the menu's level-up dialog
constexpr Color SHADOW = Color::Rgb(0x000000, 0.35f);

// Text.
constexpr Color INK = Color::Rgb(0x23252B);           // text on light surfaces
constexpr Color MUTED = Color::Rgb(0x6B6F7A);         // secondary text: hints, captions, results
constexpr Color MUTED_SOFT = Color::Rgb(0x7D8290);    // the menu's quieter captions
constexpr Color MUTED_FAINT = Color::Rgb(0x8E95A6);   // a dialog's secondary line

// Lines and tracks.
constexpr Color LINE = Color::Rgb(0xDDD7CB);          // lane lines, the progress bar's track
constexpr Color TRACK = Color::Rgb(0xE4E1D9);         // a slider's track
constexpr Color LANE_LIGHT = Color::Rgb(0xE6E1D6);    // the preparation screen's lanes
constexpr Color TRACK_DARK = Color::Rgb(0x2B2F3A);    // the preparation screen's download bar

// Accents.
constexpr Color ACCENT = Color::Rgb(0x1FA99A);        // go, on, play, the chosen lane
constexpr Color KEY_LIGHT = Color::Rgb(0x1FA99A, 0.16f);   // a lane whose key is down
constexpr Color BLUE = Color::Rgb(0x3A7BEA);          // values, a chosen option
constexpr Color BUTTON_BLUE = Color::Rgb(0x3A7BD5);   // a dialog's button, the preview's tile
constexpr Color CONFIRM = Color::Rgb(0x2EAF6A);       // a dialog's "yes"
constexpr Color GOLD = Color::Rgb(0xF2A93B);          // coins and crowns in the menu
constexpr Color AMBER = Color::Rgb(0xC77A00);         // a notice
constexpr Color VIOLET = Color::Rgb(0x8A5CD6);
constexpr Color STAR = Color::Rgb(0xFFD23F);          // a lit star, a level badge
constexpr Color ORANGE = Color::Rgb(0xE9A23B);        // the double-coin button, a video's accent
constexpr Color RETRY = Color::Rgb(0xE0803A);
constexpr Color RED = Color::Rgb(0xD63B3F);           // the score, a refused key
constexpr Color MARK = Color::Rgb(0xFF5A5F);          // where a run was lost
constexpr Color RED_FLASH = Color::Rgb(0xE5484D, 0.55f);   // a wrong tap's lane
constexpr Color IDLE = Color::Rgb(0xB9BDC7);          // a choice not taken, a locked song
constexpr Color OFF = Color::Rgb(0x9AA0AC);           // a switch that is off
constexpr Color UNLIT = Color{0.42f, 0.43f, 0.47f, 0.3f};   // a star not won: greyed and faint

} // namespace Palette

} // namespace tessaly
