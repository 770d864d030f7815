#pragma once
// Configuration command texts: runs of items "KEY=value;" with four-letter
// keys, possibly with other characters (line ends) between them. The key
// list in command-index order, the readable descriptions of the keys, and
// the operations that find, describe and replace one item of such a text.
//
// Look-ups are exact and case-sensitive, and an item is found anywhere in
// the text (a plain substring search for "KEY="), as the device's own texts
// and stored spectrum files expect. Only the first item of a key is used.
#include <array>
#include <string>
#include <vector>

// The 60 configuration keys in command-index order (element i is the key of
// dppParams entry i).
extern const std::array<const char*, 60> kCommandKeys;

// Empties keys and appends the 60 keys in command-index order.
void InitCommandTable(std::vector<std::string>& keys);

// The readable description of a key; "" for a text that is not one of the
// 67 known keys.
std::string GetCommandDescription(const std::string& key);

// The value of the first item of key ("" when there is none, when no ';'
// follows its '=', when key is not four characters long or commands has
// six characters or fewer).
std::string GetCommandValue(const std::string& key, const std::string& commands);
// The whole first item of key, from the key to its ';' inclusive, or "".
std::string GetCommandItem(const std::string& key, const std::string& commands);
// "KEY=?;" for each of keys, in order: the read-back of their values.
std::string CommandQueriesOf(const std::vector<std::string>& keys);
// The first item of each of keys that commands hold, in the keys' order.
std::string CommandItemsOf(const std::vector<std::string>& keys, const std::string& commands);
// commands with four blanks and the key's description inserted after the
// first item of key; unchanged when there is no such item or description.
std::string AppendCommandDescription(const std::string& key, const std::string& commands);
// commands with the key of its first item of key replaced by the key's
// description. The character just before the key goes with it (a key that
// follows CR LF keeps only the CR); stored spectrum files carry this form.
std::string ReplaceKeyWithDescription(const std::string& key, const std::string& commands);
// commands with the value of the first item of key replaced by newValue;
// unchanged when newValue is empty, the item is missing or has no ';'.
std::string ReplaceCommandValue(const std::string& key, const std::string& commands, const std::string& newValue);
