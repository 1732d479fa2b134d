#include "editors/hx3/hx3_rules.h"

namespace hx3 {

namespace {

QString keep(const QString& text, bool hex) {
    QString out;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= '0' && u <= '9') || (hex && u >= 'A' && u <= 'F'))
            out += c;
    }
    return out;
}

// The value of a digits-only text, saturated so that long texts compare as large.
qint64 value(const QString& text) {
    qint64 v = 0;
    for (QChar c : text) {
        if (c < '0' || c > '9')
            continue;
        v = v * 10 + (c.unicode() - '0');
        if (v > 1000000000)
            return 1000000000;
    }
    return v;
}

QString clampExit(const QString& text, qint64 low, const char* lowText, qint64 high,
                  const char* highText) {
    if (text.isEmpty() || value(text) < low)
        return lowText;
    if (value(text) > high)
        return highText;
    return text;
}

} // namespace

QString DigitsOnly(const QString& text) {
    return keep(text, false);
}

QString HexOnly(const QString& text) {
    return keep(text, true);
}

QString AccountExit(const QString& text) {
    return text.size() == 4 ? text : QStringLiteral("0000");
}

QString ByteExit(const QString& text) {
    return clampExit(text, 0, "0", 255, "255");
}

QString PortExit(const QString& text) {
    return clampExit(text, 0, "0", 65535, "65535");
}

QString TelephoneExit(const QString& text) {
    return text.isEmpty() ? QStringLiteral("0") : text;
}

QString BatteryCurrentExit(const QString& text) {
    return clampExit(text, 100, "100", 2000, "2000");
}

QString PingTimeExit(const QString& text) {
    return clampExit(text, 30, "30", 2000, "2000");
}

QString PasswordExit(const QString& text) {
    return text.size() == 6 ? text : QStringLiteral("480317");
}

QString CodeSetText(const QString& text) {
    return text.size() == 3 ? text : QStringLiteral("000");
}

QString CodeOfDefinition(const QString& definition) {
    static const char* const codes[] = {"134", "132", "130", "133", "122",
                                        "110", "409", "134", "132"};
    const int index = definitionPickList().indexOf(definition);
    return index < 0 ? QString() : QString::fromLatin1(codes[index]);
}

void ZnDefSetText(Zone& zone, int row, const QString& text) {
    const QString code = CodeOfDefinition(text);
    if (!code.isEmpty())
        zone.Code = code;
    zone.Zn_Def = text;
    if (zone.Alarm_Text.isEmpty())
        zone.Alarm_Text = QStringLiteral("Input %1 Alarm").arg(row + 1);
    if (zone.Restore_Text.isEmpty())
        zone.Restore_Text = QStringLiteral("Input %1 Restore").arg(row + 1);
    zone.Alarm = true;
    zone.Restore = true;
}

void ZoneTypeSetText(Zone& zone, const QString& text) {
    if (text == zoneTypePickList().at(3))
        zone.Zn_Def = definitionPickList().at(5);
    zone.Zone_Type = text;
}

int ForcedTransportIndex(int dataProtocolIndex) {
    switch (dataProtocolIndex) {
    case 0:
    case 2:
        return 0;
    case 3:
        return 1;
    default:
        return -1;
    }
}

} // namespace hx3
