// The move and copy dialogs' folder search: findNodeWithPathByName once per
// keystroke of a search ("新", "新闻", "新闻素", "新闻素材", "新闻素材 1",
// and a text that matches nothing) over trees of 10,000 and 100,000 folders
// six levels deep, beside a bare recursive walk over the same QJsonArray that
// only reads each name and tests it, in the same run. Target: within 3x of
// the bare walk. Medians of several runs; building the trees is not timed.

#include "qresmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

constexpr int kRuns = 7;
const char *const kNames[] = {"新闻素材", "采访", "城市更新", "体育赛事", "国际新闻", "专题片", "原始素材", "成片"};

// count folders, six levels: each node has `fan` children until the count
// is used up (breadth first).
QJsonArray makeTree(int count, int fan)
{
    std::vector<QJsonObject> nodes(count);
    std::vector<std::vector<int>> kids(count);
    std::vector<int> level(count, 0);
    std::vector<int> tops;
    int next = 0;
    // A top folder holds 9,331 folders over six levels of six.
    const int topCount = std::max(1, (count + 9330) / 9331);
    for (; next < topCount && next < count; ++next)
        tops.push_back(next);
    for (int i = 0; i < count && next < count; ++i) {
        if (level[i] >= 5)
            continue;
        for (int k = 0; k < fan && next < count; ++k, ++next) {
            kids[i].push_back(next);
            level[next] = level[i] + 1;
        }
    }
    for (int i = 0; i < count; ++i) {
        nodes[i] = QJsonObject{{"id", QStringLiteral("c0a80101-%1-4b1d-9e2a-6f5a3c2b1d0e").arg(i, 8, 10, QLatin1Char('0'))},
                               {"name", QStringLiteral("%1 %2").arg(QString::fromUtf8(kNames[i % 8])).arg(i)},
                               {"domainType", 0},
                               {"hasChildren", !kids[i].empty()}};
    }
    // Children before parents: build from the deepest up.
    std::vector<int> order(count);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return level[a] > level[b]; });
    for (int i : order) {
        if (kids[i].empty())
            continue;
        QJsonArray children;
        for (int k : kids[i])
            children.append(nodes[k]);
        nodes[i].insert("children", children);
    }
    QJsonArray tree;
    for (int t : tops)
        tree.append(nodes[t]);
    return tree;
}

int bareWalk(const QJsonArray &nodes, const QString &text)
{
    int hits = 0;
    for (const QJsonValue &v : nodes) {
        const QJsonObject o = v.toObject();
        if (o.value(QLatin1String("name")).toString().contains(text))
            ++hits;
        const QJsonValue children = o.value(QLatin1String("children"));
        if (children.isArray())
            hits += bareWalk(children.toArray(), text);
    }
    return hits;
}

int countNodes(const QJsonArray &nodes)
{
    int n = 0;
    for (const QJsonValue &v : nodes)
        n += 1 + countNodes(v.toObject().value(QLatin1String("children")).toArray());
    return n;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void silent(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(&silent);
    QTemporaryDir root;
    QresModel model(nullptr, nullptr, nullptr, root.path(), nullptr);
    const QStringList keystrokes{QStringLiteral("新"), QStringLiteral("新闻"), QStringLiteral("新闻素"),
                                 QStringLiteral("新闻素材"), QStringLiteral("新闻素材 1"), QStringLiteral("没有")};
    QTextStream out(stdout);
    double worst = 0;
    for (const int count : {10000, 100000}) {
        const QJsonArray tree = makeTree(count, 6);
        std::vector<double> filterMs, walkMs;
        int kept = 0, hits = 0;
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            for (const QString &text : keystrokes)
                kept += model.findNodeWithPathByName(tree, text).size();
            filterMs.push_back(t.nsecsElapsed() / 1e6 / keystrokes.size());
            t.restart();
            for (const QString &text : keystrokes)
                hits += bareWalk(tree, text);
            walkMs.push_back(t.nsecsElapsed() / 1e6 / keystrokes.size());
        }
        const double f = median(filterMs), w = median(walkMs);
        worst = std::max(worst, f / w);
        out << "  " << countNodes(tree) << " folders: findNodeWithPathByName " << QString::number(f, 'f', 2)
            << " ms/keystroke, bare walk " << QString::number(w, 'f', 2) << " ms/keystroke, ratio "
            << QString::number(f / w, 'f', 2) << "  (checks " << kept << "/" << hits << ")\n";
    }
    out << "SUMMARY bench_namefilter: findNodeWithPathByName / bare walk: " << QString::number(worst, 'f', 2)
        << "x (floor: 3x) " << (worst <= 3.0 ? "OK" : "ABOVE") << "\n";
    return 0;
}
