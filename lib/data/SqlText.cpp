/*
 * Finds the table name in one forward scan that keeps a position and a parenthesis depth. The
 * helpers take that position by reference and move it past what they consume, so the scan goes on
 * from there. Literals, comments and quoted names are consumed whole, so a FROM or a parenthesis
 * inside them does not count.
 */
#include "data/SqlText.h"

namespace data {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

// Reads one name at `pos`: quoted in brackets, double quotes or backquotes, or plain.
QString readName(const QString &sql, qsizetype &pos)
{
    // `pos` must be inside the text. A plain name that starts on a character outside isWordChar()
    // comes back empty, with `pos` unmoved.
    const QChar open = sql[pos];
    QChar close;
    if (open == QLatin1Char('['))
        close = QLatin1Char(']');
    else if (open == QLatin1Char('"') || open == QLatin1Char('`'))
        close = open;
    if (close.isNull()) {
        const qsizetype start = pos;
        while (pos < sql.size() && isWordChar(sql[pos]))
            ++pos;
        return sql.mid(start, pos - start);
    }
    QString name;
    for (++pos; pos < sql.size(); ++pos) {
        if (sql[pos] == close) {
            if (pos + 1 < sql.size() && sql[pos + 1] == close) { // a doubled quote is one
                name.append(close);
                ++pos;
                continue;
            }
            ++pos;
            return name;
        }
        name.append(sql[pos]);
    }
    return {}; // unterminated
}

// Moves `pos` past blanks and comments; false when a comment never ends.
bool skipBlanksAndComments(const QString &sql, qsizetype &pos)
{
    while (pos < sql.size()) {
        if (sql[pos].isSpace()) {
            ++pos;
        } else if (sql.mid(pos, 2) == QLatin1String("--")) {
            pos = sql.indexOf(QLatin1Char('\n'), pos);
            if (pos < 0)
                return false;
        } else if (sql.mid(pos, 2) == QLatin1String("/*")) {
            pos = sql.indexOf(QLatin1String("*/"), pos + 2);
            if (pos < 0)
                return false;
            pos += 2;
        } else {
            break;
        }
    }
    return true;
}

} // namespace

QString FromTableName(const QString &sql)
{
    int depth = 0;
    qsizetype pos = 0;
    while (pos < sql.size()) {
        if (!skipBlanksAndComments(sql, pos) || pos >= sql.size())
            return {};
        const QChar c = sql[pos];
        if (c == QLatin1Char('\'')) {
            // A doubled quote needs no case of its own: 'it''s' is passed as two literals side by
            // side.
            pos = sql.indexOf(QLatin1Char('\''), pos + 1);
            if (pos < 0)
                return {};
            ++pos;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            readName(sql, pos);
        } else if (c == QLatin1Char('(')) {
            ++depth;
            ++pos;
        } else if (c == QLatin1Char(')')) {
            --depth;
            ++pos;
        } else if (isWordChar(c)) {
            // The word is read whole, so fromDate does not match.
            const QString word = readName(sql, pos);
            if (depth == 0 && word.compare(QLatin1String("from"), Qt::CaseInsensitive) == 0) {
                if (!skipBlanksAndComments(sql, pos) || pos >= sql.size())
                    return {};
                // A subquery here, as in FROM (SELECT 1), gives an empty name.
                return readName(sql, pos);
            }
        } else {
            ++pos;
        }
    }
    return {};
}

} // namespace data
