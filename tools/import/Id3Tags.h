#pragma once
#include <string>

namespace tessaly::songs {

// The title and artist an MP3's ID3 tag gives (version 2.2 to 2.4 at the start, or version 1 at
// the end), as UTF-8 (CleanUtf8); empty where the tag has none.
struct Id3Tags {
    std::string title;
    std::string artist;
};
Id3Tags ReadId3Tags(const std::string& bytes);

// `text` with every byte that does not belong to a well-formed UTF-8 character replaced by '?'
// (a tag or a command line may hold any bytes; the catalog's JSON holds only UTF-8).
std::string CleanUtf8(const std::string& text);

// The bytes an ID3v2 tag at the start takes (0 when there is none).
std::size_t Id3v2Size(const std::string& bytes);

} // namespace tessaly::songs
