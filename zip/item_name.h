#pragma once
// Item names as stored in an archive, made safe to join to a base folder.
// Names are narrow text in code page 949: a byte 0x81..0xFE starts a
// two-byte character, whose second byte is never a separator or a dot.

#include <string>

// Drops drive prefixes, leading separators and parent-folder steps:
// C:/dir/a.txt -> dir/a.txt, /abs/b -> abs/b, x/y/../../z -> z, ../up.txt -> up.txt.
// The result never starts with a separator.
std::string SanitiseItemName(const std::string& storedName);

// True when the relative name, with every "\" and "/" byte a separator as the
// file layer reads it, never climbs above the folder it is joined to:
// a/../b yes, .. or a/../../b no.
bool StaysInsideRoot(const std::string& name);
