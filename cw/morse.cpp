/*
 * Defines the alphabet table, a lookup of a character's pattern, and the prefix tree built from
 * that table. The table and the tree are each built once, on first use, and the tree is derived
 * entirely from the table.
 */
#include "morse.h"

namespace vantrel::cw {

const std::vector<MorseSymbol>& MorseAlphabet() {
    static const std::vector<MorseSymbol> alphabet = {
        {'A', ".-"},     {'B', "-..."},  {'C', "-.-."},   {'D', "-.."},   {'E', "."},
        {'F', "..-."},   {'G', "--."},   {'H', "...."},   {'I', ".."},    {'J', ".---"},
        {'K', "-.-"},    {'L', ".-.."},  {'M', "--"},     {'N', "-."},    {'O', "---"},
        {'P', ".--."},   {'Q', "--.-"},  {'R', ".-."},    {'S', "..."},   {'T', "-"},
        {'U', "..-"},    {'V', "...-"},  {'W', ".--"},    {'X', "-..-"},  {'Y', "-.--"},
        {'Z', "--.."},   {'0', "-----"}, {'1', ".----"},  {'2', "..---"}, {'3', "...--"},
        {'4', "....-"},  {'5', "....."}, {'6', "-...."},  {'7', "--..."}, {'8', "---.."},
        {'9', "----."},  {'/', "-..-."}, {'?', "..--.."}, {'=', "-...-"}, {'.', ".-.-.-"},
        {',', "--..--"},
    };
    return alphabet;
}

std::string_view MorsePattern(char character) {
    for (const MorseSymbol& symbol : MorseAlphabet()) {
        if (symbol.character == character) {
            return symbol.pattern;
        }
    }
    // An empty pattern means the character is not in the table; this includes lower-case letters.
    return {};
}

const MorseTree& TheMorseTree() {
    static const MorseTree tree = [] {
        MorseTree t;
        // Node 0, the root, is the empty prefix that every walk starts from.
        t.nodes.emplace_back();
        for (const MorseSymbol& symbol : MorseAlphabet()) {
            int node = 0;
            for (const char mark : symbol.pattern) {
                const int element = mark == '-' ? 1 : 0;
                if (t.nodes[node].child[element] < 0) {
                    MorseTree::Node next;
                    next.parent = node;
                    next.element = element;
                    // The child index is the new node's position before it is pushed. For 'A'
                    // (".-"), the root gets child[0]=1, node 1 gets child[1]=2, and node 2 spells
                    // 'A'.
                    t.nodes[node].child[element] = static_cast<int>(t.nodes.size());
                    t.nodes.push_back(next);
                }
                node = t.nodes[node].child[element];
            }
            // A prefix that was created earlier, like node 1 for 'E', only gets its character set
            // here.
            t.nodes[node].character = symbol.character;
        }
        return t;
    }();
    return tree;
}

}  // namespace vantrel::cw
