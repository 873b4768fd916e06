#pragma once
#include <cstddef>
#include <string>

namespace tessaly::songs {

// The title and artist an MP3's ID3 tag gives (version 2.2 to 2.4 at the start, or version 1 at
// the end), as ShownText makes them; empty where the tag has none.
struct Id3Tags {
    std::string title;
    std::string artist;
};
Id3Tags ReadId3Tags(const std::string& bytes);

// `text` with every byte that does not belong to a well-formed UTF-8 character replaced by '?'
// (a tag or a command line may hold any bytes; the catalog's JSON holds only UTF-8).
std::string CleanUtf8(const std::string& text);

// A title and an artist are kept to as many characters as the song list shows of them.
inline constexpr std::size_t MAX_TITLE_CHARACTERS = 40;
inline constexpr std::size_t MAX_ARTIST_CHARACTERS = 48;

// `text` (CleanUtf8) as a title or an artist can be shown and printed: without control characters
// (C0, DEL, C1: an escape sequence in a tag would reach the terminal that prints it), tabs and line
// breaks as one space, spaces at its ends and repeated spaces gone, and cut after `maxCharacters`
// whole characters.
std::string ShownText(const std::string& text, std::size_t maxCharacters);

// The bytes an ID3v2 tag at the start takes (0 when there is none).
std::size_t Id3v2Size(const std::string& bytes);

} // namespace tessaly::songs
