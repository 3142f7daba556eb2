/*
 * Pads numbers into text, and parses text by letting one prefix choose the base.
 */
#include "frontend/qt/debug/debug_format.h"

namespace mivoda {

// `digits` is a minimum width: 0x5 in two digits gives 05, but 0x123 still gives 123.
QString hex_text(uint32_t value, int digits) { return QString("%1").arg(value, digits, 16, QChar('0')).toUpper(); }

std::optional<uint32_t> parse_number(const QString& text, uint32_t max) {
    QString t = text.trimmed();
    int base = 16;
    if (t.startsWith('#')) {
        base = 10;
        t.remove(0, 1);
    } else if (t.startsWith('$')) {
        t.remove(0, 1);
    } else if (t.startsWith("0x", Qt::CaseInsensitive)) {
        t.remove(0, 2);
    }
    // Ten characters hold 4294967295, the largest 32-bit decimal, and cannot overflow the 64-bit
    // parse.
    if (t.isEmpty() || t.size() > 10) return std::nullopt;
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok, base);
    if (!ok || v > max) return std::nullopt;
    return uint32_t(v);
}

}  // namespace mivoda
