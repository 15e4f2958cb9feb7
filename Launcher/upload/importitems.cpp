#include "importitems.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <vector>

namespace {

struct TypeRow
{
    const char *label; // UTF-8
    std::vector<const char *> extensions;
};

// Tested in order, the first hit wins; 图书 is reached only by names the rows
// before it miss.
const std::vector<TypeRow> &typeTable()
{
    static const std::vector<TypeRow> table = {
        {"图片", {"psd", "bmp", "gif", "x3f", "nef", "mef", "tga", "tif", "pef", "raf", "jpeg", "jpg", "dng", "cr2",
                  "orf", "svg", "arw", "png", "crw", "raw", "webp", "sr2", "mrpsd", "mrw"}},
        {"视音频", {"mov", "mod", "bik", "3gpp", "rmvb", "pmp", "dv", "m1v", "ogm", "gxf", "m2ts", "dat", "dav", "mkv",
                    "pva", "mxf", "scm", "3g2", "ram", "mpe", "qt", "mpg", "xlmv", "divx", "f4v", "m2p", "mts", "m2t",
                    "webm", "m2v", "mpeg", "qlv", "rm", "vp6", "rp", "rt", "smil", "vob", "tod", "amv", "smi", "3gp2",
                    "pss", "mp2v", "avi", "wm", "m4b", "wmp", "3gp", "evo", "wmv", "ivm", "m4p", "mpv2", "rpm", "m4v",
                    "mp4", "flv", "hlv", "ifo", "asf", "tpr", "csf", "mpeg4", "tp", "ts"}},
        {"音频", {"wav", "mp3", "s48", "ogg", "flac", "acc", "m4a"}},
        {"文档", {"log", "vsd", "pdf", "out", "pot", "xml", "epub", "xlsx", "rtf", "dps", "docx", "et", "xhtml", "pptx",
                  "txt", "pps", "ppt", "doc", "wps", "xls"}},
        {"其他", {"zip", "rar", "war", "tar", "gz"}},
        {"图书", {"epub"}},
    };
    return table;
}

const QString &otherLabel()
{
    static const QString label = QStringLiteral("其他");
    return label;
}

// The table by lower-case extension with its dot, the first row of an
// extension winning: the label of a name without "?".
const QHash<QString, QString> &labelByExtension()
{
    static const QHash<QString, QString> byExtension = [] {
        QHash<QString, QString> h;
        for (const TypeRow &row : typeTable()) {
            const QString label = QString::fromUtf8(row.label);
            for (const char *e : row.extensions) {
                const QString key = QLatin1Char('.') + QLatin1String(e);
                if (!h.contains(key))
                    h.insert(key, label);
            }
        }
        return h;
    }();
    return byExtension;
}

// The type code by lower-case extension with its dot, as labelByExtension
// gives the label: the code of a name without "?" in one look-up.
const QHash<QString, int> &typeCodeByExtension()
{
    static const QHash<QString, int> byExtension = [] {
        QHash<QString, int> h;
        const auto &labels = labelByExtension();
        for (auto it = labels.constBegin(); it != labels.constEnd(); ++it)
            h.insert(it.key(), ImportItems::typeCodeOf(it.value()));
        return h;
    }();
    return byExtension;
}

// The type code of a file name whose extension (from its last ".", "" without
// one) is given: typeCodeOf(fileTypeLabelOf(fileName)).
int typeCodeOfName(const QString &fileName, const QString &extension)
{
    if (fileName.contains(QLatin1Char('?')))
        return ImportItems::typeCodeOf(ImportItems::fileTypeLabelOf(fileName));
    static const int other = ImportItems::typeCodeOf(otherLabel());
    if (extension.isEmpty())
        return other;
    const auto &byExtension = typeCodeByExtension();
    auto it = byExtension.constFind(extension);
    if (it == byExtension.constEnd())
        it = byExtension.constFind(extension.toLower());
    return it == byExtension.constEnd() ? other : it.value();
}

// The few texts seen last, handed out again for an equal one: the files of a
// folder mostly share a handful of extensions, and one shared string for all
// of them spares an allocation (and its release) per file.
class RecentStrings
{
public:
    QString shared(QStringView text)
    {
        for (const QString &seen : m_seen) {
            if (seen == text)
                return seen;
        }
        const QString made = text.toString();
        m_seen[m_next] = made;
        m_next = (m_next + 1) % int(m_seen.size());
        return made;
    }

private:
    std::array<QString, 8> m_seen;
    int m_next = 0;
};

// What "." matches in the script's patterns: anything but a line end.
bool isLineTerminator(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0x2028 || c.unicode() == 0x2029;
}

bool hasLineTerminator(const QString &text, int from, int to)
{
    for (int i = from; i < to; ++i) {
        if (isLineTerminator(text.at(i)))
            return true;
    }
    return false;
}

bool isWordChar(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// The position of the "." that begins an extension of word characters ending
// the name (".mp4" of "clipV0.mp4"); -1 when the name does not end so.
int wordExtensionDot(const QString &name)
{
    int i = name.size();
    while (i > 0 && isWordChar(name.at(i - 1)))
        --i;
    return i < name.size() && i > 0 && name.at(i - 1) == QLatin1Char('.') ? i - 1 : -1;
}

// True when the lower-cased name ends in "." and ext, optionally followed by
// "?" and anything but a line end.
bool endsInExtension(const QString &lower, const char *ext)
{
    const QLatin1String e(ext);
    for (int dot = lower.indexOf(QLatin1Char('.')); dot >= 0; dot = lower.indexOf(QLatin1Char('.'), dot + 1)) {
        const int end = dot + 1 + e.size();
        if (end > lower.size() || QStringView(lower).mid(dot + 1, e.size()) != e)
            continue;
        if (end == lower.size())
            return true;
        if (lower.at(end) == QLatin1Char('?') && !hasLineTerminator(lower, end + 1, lower.size()))
            return true;
    }
    return false;
}

void appendUuid(QString *out, const quint8 *bytes)
{
    static const char hex[] = "0123456789abcdef";
    QChar *d = out->data();
    int k = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            d[k++] = QLatin1Char('-');
        d[k++] = QLatin1Char(hex[bytes[i] >> 4]);
        d[k++] = QLatin1Char(hex[bytes[i] & 0xf]);
    }
}

} // namespace

ImportItems::ImportItems(QObject *parent) : QObject(parent) {}

QStringList ImportItems::newIds(int count)
{
    QStringList ids;
    if (count <= 0)
        return ids;
    ids.reserve(count);
    // Version 4 (random) UUIDs, the random bits of a few dozen drawn at once
    // into a buffer on the stack: one buffer for all of thousands would be
    // fresh pages from the system on every call.
    constexpr int idsPerDraw = 64;
    std::array<quint32, idsPerDraw * 4> random;
    for (int first = 0; first < count; first += idsPerDraw) {
        const int drawn = std::min(idsPerDraw, count - first);
        QRandomGenerator::global()->fillRange(random.data(), qsizetype(drawn) * 4);
        for (int i = 0; i < drawn; ++i) {
            auto *bytes = reinterpret_cast<quint8 *>(random.data() + size_t(i) * 4);
            bytes[6] = quint8((bytes[6] & 0x0f) | 0x40);
            bytes[8] = quint8((bytes[8] & 0x3f) | 0x80);
            QString id(36, Qt::Uninitialized);
            appendUuid(&id, bytes);
            ids.append(id);
        }
    }
    return ids;
}

QString ImportItems::fileTypeLabelOf(const QString &fileName)
{
    if (!fileName.contains(QLatin1Char('?'))) {
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            return otherLabel();
        const QString extension = fileName.mid(dot);
        const auto &byExtension = labelByExtension();
        auto it = byExtension.constFind(extension);
        if (it == byExtension.constEnd())
            it = byExtension.constFind(extension.toLower());
        return it == byExtension.constEnd() ? otherLabel() : it.value();
    }
    const QString lower = fileName.toLower();
    for (const TypeRow &row : typeTable()) {
        for (const char *e : row.extensions) {
            if (endsInExtension(lower, e))
                return QString::fromUtf8(row.label);
        }
    }
    return otherLabel();
}

int ImportItems::typeCodeOf(const QString &label)
{
    static const QHash<QString, int> codes = {
        {QStringLiteral("视音频"), 0}, {QStringLiteral("音频"), 1}, {QStringLiteral("图片"), 3},
        {QStringLiteral("文档"), 4},   {QStringLiteral("图书"), 17},
    };
    return codes.value(label, 100);
}

bool ImportItems::separatedVideoName(const QString &fileName, QString *name)
{
    // name, V or v, one digit, "." and an extension of word characters.
    const int dot = wordExtensionDot(fileName);
    if (dot < 2 || !isDigit(fileName.at(dot - 1)))
        return false;
    const QChar v = fileName.at(dot - 2);
    if (v != QLatin1Char('V') && v != QLatin1Char('v'))
        return false;
    if (hasLineTerminator(fileName, 0, dot - 2))
        return false;
    if (name)
        *name = fileName.left(dot - 2);
    return true;
}

bool ImportItems::separatedAudioName(const QString &fileName, QString *name)
{
    // name, A or a, a number from 0 to 999 without leading zeros, "." and an
    // extension of word characters.
    const int dot = wordExtensionDot(fileName);
    if (dot < 0)
        return false;
    int first = dot;
    while (first > 0 && isDigit(fileName.at(first - 1)))
        --first;
    const int digits = dot - first;
    if (digits < 1 || digits > 3 || (digits > 1 && fileName.at(first) == QLatin1Char('0')) || first < 1)
        return false;
    const QChar a = fileName.at(first - 1);
    if (a != QLatin1Char('A') && a != QLatin1Char('a'))
        return false;
    if (hasLineTerminator(fileName, 0, first - 1))
        return false;
    if (name)
        *name = fileName.left(first - 1);
    return true;
}

QVariantMap ImportItems::newItemFields(const QStringList &paths) const
{
    const int n = paths.size();
    QStringList fileNames;
    QStringList extensionList;
    RecentStrings extensions;
    QStringList resourceNames;
    QStringList audioOwnNames;
    QList<int> types;
    QList<int> kinds;
    fileNames.reserve(n);
    extensionList.reserve(n);
    resourceNames.reserve(n);
    audioOwnNames.reserve(n);
    types.reserve(n);
    kinds.reserve(n);
    const QString txt = QStringLiteral(".txt");
    const QString upperTxt = QStringLiteral(".TXT");
    for (const QString &path : paths) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const QString fileName = slash < 0 ? path : path.mid(slash + 1);
        const int dot = fileName.lastIndexOf(QLatin1Char('.'));
        QString resourceName = dot < 0 ? QString() : fileName.left(dot);
        const QString extension = dot < 0 ? QString() : extensions.shared(QStringView(fileName).mid(dot));
        int kind = Ordinary;
        QString audioOwnName;
        if (separatedVideoName(fileName, &resourceName))
            kind |= SeparatedVideo;
        if (extension == txt || extension == upperTxt)
            kind |= TextFile;
        else if (separatedAudioName(fileName, &audioOwnName))
            kind |= SeparatedAudio;
        fileNames.append(fileName);
        extensionList.append(extension);
        resourceNames.append(resourceName);
        audioOwnNames.append(audioOwnName);
        types.append(typeCodeOfName(fileName, extension));
        kinds.append(kind);
    }
    return {{QStringLiteral("ids"), newIds(3 * n)},
            {QStringLiteral("fileNames"), fileNames},
            {QStringLiteral("extensions"), extensionList},
            {QStringLiteral("resourceNames"), resourceNames},
            {QStringLiteral("audioOwnNames"), audioOwnNames},
            {QStringLiteral("types"), QVariant::fromValue(types)},
            {QStringLiteral("kinds"), QVariant::fromValue(kinds)}};
}
