#include "beacon_text_edit.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kNoBreakSpace = 0x00A0;

// Longer runs without a place to wrap switch the box to wrapping anywhere;
// word-boundary wrapping of a run this long still takes about a millisecond.
constexpr qsizetype kLongestWordWrappedRun = 4096;

bool IsWrapPoint(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == kParagraphSeparator || u == kLineSeparator;
}

// Whether text holds a run of more than kLongestWordWrappedRun characters
// between wrap points, looking only at the run(s) that meet [from, to).
bool HasLongRun(const QString& text, qsizetype from, qsizetype to) {
    qsizetype start = from;
    while (start > 0 && !IsWrapPoint(text[start - 1]) && from - start <= kLongestWordWrappedRun) {
        --start;
    }
    qsizetype run = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        if (IsWrapPoint(text[i])) {
            if (i >= to) {
                return false;
            }
            run = 0;
        } else if (++run > kLongestWordWrappedRun) {
            return true;
        }
    }
    return false;
}

// Platform rule: the box reads as Qt's own plain-text view of it
// (toPlainText) does. A non-breaking space is a space, so a beacon pasted
// from a web page or a word processor still decodes; a Shift+Return line
// break (U+2028) ends a line like Return (U+2029), since the user sees two
// lines. Both separators become the CR LF the decoder splits at.
//
// UTF-16 to UTF-8; out must hold 3 bytes per UTF-16 unit. Returns the bytes
// written.
std::size_t ToDecoderText(const char16_t* in, std::size_t length, char* out) {
    char* o = out;
    std::size_t i = 0;
    while (i < length) {
#if defined(__SSE2__)
        // Sixteen ASCII characters at a time: the common case by far.
        if (i + 16 <= length) {
            const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 8));
            const __m128i beyondAscii =
                _mm_and_si128(_mm_or_si128(low, high), _mm_set1_epi16(static_cast<short>(0xFF80)));
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(beyondAscii, _mm_setzero_si128())) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(low, high));
                o += 16;
                i += 16;
                continue;
            }
        }
#endif
        char32_t c = in[i++];
        if (c < 0x80) {
            *o++ = static_cast<char>(c);
            continue;
        }
        if (c == kParagraphSeparator || c == kLineSeparator) {
            *o++ = '\r';
            *o++ = '\n';
            continue;
        }
        if (c == kNoBreakSpace) {
            *o++ = ' ';
            continue;
        }
        if (c >= 0xD800 && c <= 0xDBFF && i < length && in[i] >= 0xDC00 && in[i] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i++] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        if (c < 0x800) {
            *o++ = static_cast<char>(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *o++ = static_cast<char>(0xE0 | (c >> 12));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        } else {
            *o++ = static_cast<char>(0xF0 | (c >> 18));
            *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        }
        *o++ = static_cast<char>(0x80 | (c & 0x3F));
    }
    return static_cast<std::size_t>(o - out);
}

}  // namespace

BeaconTextEdit::BeaconTextEdit(QWidget* parent) : QPlainTextEdit(parent) {
    connect(document(), &QTextDocument::contentsChange, this, &BeaconTextEdit::onContentsChange);
}

BeaconTextEdit::~BeaconTextEdit() = default;

void BeaconTextEdit::onContentsChange(int position, int charsRemoved, int charsAdded) {
    // The document counts one separator behind its last block that the text
    // does not have; a change that replaces everything may report it.
    const int length = document()->characterCount() - 1;
    position = std::clamp(position, 0, static_cast<int>(m_characters.size()));
    charsRemoved = std::clamp(charsRemoved, 0, static_cast<int>(m_characters.size()) - position);
    charsAdded = std::clamp(charsAdded, 0, length - position);
    QTextCursor added(document());
    added.setPosition(position);
    added.setPosition(position + charsAdded, QTextCursor::KeepAnchor);
    m_characters.replace(position, charsRemoved, added.selectedText());
    if (m_characters.size() != length) {
        m_characters = document()->toRawText();
        m_characters.chop(1);
        position = 0;
        charsAdded = static_cast<int>(m_characters.size());
    }
    chooseWrapMode(position, charsAdded);
}

void BeaconTextEdit::chooseWrapMode(int position, int charsAdded) {
    const bool anywhere = wordWrapMode() == QTextOption::WrapAnywhere;
    // While wrapping anywhere, any edit may have removed the last long run,
    // so the whole text is looked at; otherwise only an edited run can have
    // become long, and a keystroke looks at a few characters.
    const bool longRun = anywhere ? HasLongRun(m_characters, 0, m_characters.size())
                                  : HasLongRun(m_characters, position, position + charsAdded);
    if (longRun != anywhere) {
        setWordWrapMode(longRun ? QTextOption::WrapAnywhere
                                : QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
}

std::string_view BeaconTextEdit::decoderText() {
    const std::size_t needed = static_cast<std::size_t>(m_characters.size()) * 3;
    if (needed > m_utf8Capacity || !m_utf8) {
        m_utf8Capacity = needed + needed / 4 + 64;
        m_utf8 = std::make_unique_for_overwrite<char[]>(m_utf8Capacity);
    }
    const std::size_t length =
        ToDecoderText(reinterpret_cast<const char16_t*>(m_characters.utf16()),
                      static_cast<std::size_t>(m_characters.size()), m_utf8.get());
    return std::string_view(m_utf8.get(), length);
}

bool BeaconTextEdit::isOwnDrag(const QDropEvent* event) const {
    // Drags from another program have no source object in this process.
    const auto* source = qobject_cast<const QWidget*>(event->source());
    return source != nullptr && (source == this || isAncestorOf(source));
}

void BeaconTextEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (isOwnDrag(event)) {
        QPlainTextEdit::dragEnterEvent(event);
    } else {
        event->ignore();
    }
}

void BeaconTextEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (isOwnDrag(event)) {
        QPlainTextEdit::dragMoveEvent(event);
    } else {
        event->ignore();
    }
}

void BeaconTextEdit::dropEvent(QDropEvent* event) {
    if (isOwnDrag(event)) {
        QPlainTextEdit::dropEvent(event);
    } else {
        event->ignore();
    }
}
