// The Morse alphabet the decoder knows, as patterns of dots and dashes, and
// the tree of their prefixes that the sequence decoder walks.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace vantrel::cw {

struct MorseSymbol {
    char character;
    std::string_view pattern;  // '.' and '-'
};

// Letters, digits and the punctuation that CW operators send.
const std::vector<MorseSymbol>& MorseAlphabet();

// The pattern of a character (upper case), or empty when it has none.
std::string_view MorsePattern(char character);

// Every prefix of every pattern, as a tree. Node 0 is the empty prefix.
struct MorseTree {
    struct Node {
        std::array<int, 2> child{-1, -1};  // after a dot, after a dash
        int parent = -1;
        int element = 0;     // the element that led here: 0 dot, 1 dash
        char character = 0;  // the character this prefix spells, or 0
    };
    std::vector<Node> nodes;
};

const MorseTree& TheMorseTree();

}  // namespace vantrel::cw
