// The import list's item maker: the fields and ids of new items, by path, as
// the list's script used to make them (file types, separated video and audio
// names, text files).

#include "upload/importitems.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Qt Test calls fields() once per row that fields_data() adds, so a new case needs just a new row.
// ids() has no data slot and runs once.
class TstImportItems : public QObject
{
    Q_OBJECT
private slots:
    void fields_data();
    void fields();
    void ids();
};

void TstImportItems::fields_data()
{
    // Each row must stream its values in this column order and with exactly these types, because
    // QFETCH looks a column up by name and checks its type.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("resourceName");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("kinds");

    // Kinds are bit flags, as one file can carry two of them (text | video below). The int copies
    // match the type of the "kinds" column.
    const int video = ImportItems::SeparatedVideo;
    const int audio = ImportItems::SeparatedAudio;
    const int text = ImportItems::TextFile;
    QTest::newRow("picture") << "/m/photo1.jpg" << "photo1.jpg" << ".jpg" << "photo1" << 3 << 0;
    QTest::newRow("upper-case extension") << "/m/x.JPG" << "x.JPG" << ".JPG" << "x" << 3 << 0;
    // The V and its digit are cut from the resource name: clipV0 becomes clip, and V0 alone leaves
    // an empty name.
    QTest::newRow("separated video") << "/m/clipV0.mp4" << "clipV0.mp4" << ".mp4" << "clip" << 0 << video;
    QTest::newRow("lower-case v") << "/m/newsv1.mxf" << "newsv1.mxf" << ".mxf" << "news" << 0 << video;
    QTest::newRow("video name only") << "/m/V0.mp4" << "V0.mp4" << ".mp4" << "" << 0 << video;
    QTest::newRow("two digits are no separated video") << "/m/clipV10.mp4" << "clipV10.mp4" << ".mp4" << "clipV10"
                                                        << 0 << 0;
    // Unlike the video mark, the audio mark stays in the resource name. Tracks 0, 1 and 999 get
    // the flag; 1000 and the zero-padded 01 do not, though their type is still 1.
    QTest::newRow("audio track") << "/m/clipA1.wav" << "clipA1.wav" << ".wav" << "clipA1" << 1 << audio;
    QTest::newRow("audio track 999") << "/m/clipa999.wav" << "clipa999.wav" << ".wav" << "clipa999" << 1 << audio;
    QTest::newRow("audio track 1000") << "/m/clipA1000.wav" << "clipA1000.wav" << ".wav" << "clipA1000" << 1 << 0;
    QTest::newRow("leading zero") << "/m/clipA01.wav" << "clipA01.wav" << ".wav" << "clipA01" << 1 << 0;
    QTest::newRow("track 0") << "/m/clipA0.wav" << "clipA0.wav" << ".wav" << "clipA0" << 1 << audio;
    // The audio flag follows the name and not the type: camera1 ends in a1, so this file of type 0
    // gets it too.
    QTest::newRow("a video ending in a1") << "/m/camera1.mp4" << "camera1.mp4" << ".mp4" << "camera1" << 0 << audio;
    QTest::newRow("text file") << "/m/clip.txt" << "clip.txt" << ".txt" << "clip" << 4 << text;
    QTest::newRow("upper-case text file") << "/m/clip.TXT" << "clip.TXT" << ".TXT" << "clip" << 4 << text;
    QTest::newRow("mixed-case text is a document") << "/m/clip.Txt" << "clip.Txt" << ".Txt" << "clip" << 4 << 0;
    // The video mark counts on a text file as well, so both flags are set and V0 is cut. The track
    // mark in the next row adds no flag.
    QTest::newRow("text named like a video") << "/m/clipV0.txt" << "clipV0.txt" << ".txt" << "clip" << 4
                                             << (text | video);
    QTest::newRow("text named like a track") << "/m/clipA1.txt" << "clipA1.txt" << ".txt" << "clipA1" << 4 << text;
    QTest::newRow("extension of symbols") << "/m/clipV0.mp-4" << "clipV0.mp-4" << ".mp-4" << "clipV0" << 100 << 0;
    // The line end stops the video match, so V0 stays in the resource name, yet the type still
    // comes from .mp4.
    QTest::newRow("line end in the name") << "/m/cl\nipV0.mp4" << "cl\nipV0.mp4" << ".mp4" << "cl\nipV0" << 0 << 0;
    // Without a dot the resource name is empty, not "noext".
    QTest::newRow("no extension") << "/m/noext" << "noext" << "" << "" << 100 << 0;
    QTest::newRow("dot at the end") << "/m/a." << "a." << "." << "a" << 100 << 0;
    QTest::newRow("only an extension") << "/m/.PNG" << ".PNG" << ".PNG" << "" << 3 << 0;
    QTest::newRow("last extension counts") << "/m/a.tar.gz" << "a.tar.gz" << ".gz" << "a.tar" << 100 << 0;
    QTest::newRow("extension inside the name") << "/m/a.mp4.txt" << "a.mp4.txt" << ".txt" << "a.mp4" << 4 << text;
    QTest::newRow("longer unknown extension") << "/m/a.mp4x" << "a.mp4x" << ".mp4x" << "a" << 100 << 0;
    QTest::newRow("epub is a document") << "/m/z.epub" << "z.epub" << ".epub" << "z" << 4 << 0;
    QTest::newRow("query after the extension") << "/m/a.PNG?x=1" << "a.PNG?x=1" << ".PNG?x=1" << "a" << 3 << 0;
    // The name is split at the last dot, which gives .mp4, but the type comes from the .jpg before
    // the query: 3 and not 0.
    QTest::newRow("first row wins across a query") << "/m/a.jpg?x.mp4" << "a.jpg?x.mp4" << ".mp4" << "a.jpg?x" << 3
                                                   << 0;
    QTest::newRow("query with a line end") << "/m/a.jpg?x\n" << "a.jpg?x\n" << ".jpg?x\n" << "a" << 100 << 0;
    QTest::newRow("no folder") << "clipV0.mp4" << "clipV0.mp4" << ".mp4" << "clip" << 0 << video;
    QTest::newRow("Chinese name") << "/素材/采访V1.mov" << "采访V1.mov" << ".mov" << "采访" << 0 << video;
}

void TstImportItems::fields()
{
    QFETCH(QString, path);
    QFETCH(QString, fileName);
    QFETCH(QString, extension);
    QFETCH(QString, resourceName);
    QFETCH(int, type);
    QFETCH(int, kinds);
    ImportItems maker;
    // The path among others: each item's fields are its own.
    const QVariantMap f = maker.newItemFields({QStringLiteral("/m/first.png"), path, QStringLiteral("/m/last.wav")});
    // Index 1 is the path under test. value() gives an empty string past the end instead of
    // aborting; a wrong list length shows in the comparison of "types" below.
    QCOMPARE(f.value("fileNames").toStringList().value(1), fileName);
    QCOMPARE(f.value("extensions").toStringList().value(1), extension);
    QCOMPARE(f.value("resourceNames").toStringList().value(1), resourceName);
    QCOMPARE(f.value("types").value<QList<int>>(), (QList<int>{3, type, 1}));
    QCOMPARE(f.value("kinds").value<QList<int>>(), (QList<int>{0, kinds, 0}));
    // The ids come as one flat list: 3 paths with 3 ids each make 9.
    QCOMPARE(f.value("ids").toStringList().size(), 9);
    // The label the script shows is the one of the type code.
    QCOMPARE(ImportItems::typeCodeOf(maker.fileTypeLabel(fileName)), type);
}

// Three new ids per path, each a random UUID in lower-case 8-4-4-4-12 form,
// none twice.
void TstImportItems::ids()
{
    ImportItems maker;
    QStringList paths;
    for (int i = 0; i < 2000; ++i)
        paths << QStringLiteral("/m/photo%1.jpg").arg(i);
    const QStringList ids = maker.newItemFields(paths).value("ids").toStringList();
    QCOMPARE(ids.size(), 6000);
    // The fixed 4 is the UUID version for random ids, and [89ab] holds the variant bits.
    // Upper-case hex digits fail.
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    for (const QString &id : ids)
        QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
    // The set folds equal ids into one, so the sizes match only if all 6000 differ.
    QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
    QVERIFY(maker.newItemFields({}).value("ids").toStringList().isEmpty());
}

QTEST_GUILESS_MAIN(TstImportItems)
#include "tst_importitems.moc"
