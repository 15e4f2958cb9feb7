// The production tree model on a tree of 10,000 folders: merging a reply of
// 1,000 folders under one node (first load, identical repeat, 10 % renamed
// and 10 % removed) and 1,000 clicks' look-ups, beside QStandardItemModel
// appending the same 1,000 rows under one item of a 10,000-item model, all
// in the same run. Target: each merge within 2x of the QStandardItemModel
// figure. Medians of several runs; setting up each run is not timed. The
// models' log lines go to a handler that drops them: what is measured is the
// tree, not the log.

#include "treeView/qtreemodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QTextStream>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kProjects = 100;
constexpr int kFoldersPerProject = 99; // with the projects: 10,000 folders
constexpr int kReply = 1000;
constexpr int kRuns = 15;

QString folderId(int project, int i)
{
    return QStringLiteral("c0a8%1-4b1d-9e2a-folder-%2").arg(project, 4, 10, QLatin1Char('0')).arg(i, 6, 10, QLatin1Char('0'));
}

SResFolderList *record(const QString &id, const QString &name, int domainType, const QString &domainId)
{
    auto *r = new SResFolderList;
    r->id = id;
    r->name = name;
    r->domainType = domainType;
    r->domainId = domainId;
    return r;
}

// The project list with every project's folders nested: 10,000 records.
SResFolderListAry projectTree()
{
    SResFolderListAry list;
    for (int p = 0; p < kProjects; ++p) {
        SResFolderList *project = record(folderId(p, 0), QStringLiteral("项目 %1").arg(p), 1, QStringLiteral("group-%1").arg(p));
        project->hasChildren = true;
        for (int i = 1; i <= kFoldersPerProject; ++i)
            project->children.append(record(folderId(p, i), QStringLiteral("素材目录 %1-%2").arg(p).arg(i), 1, project->domainId));
        list.append(project);
    }
    return list;
}

// The reply for the node under which the 1,000 folders are merged; `renamed`
// of them renamed, the last `removed` left out.
SResFolderListAry reply(int renamed, int removed)
{
    SResFolderListAry list;
    for (int i = 0; i < kReply - removed; ++i) {
        const QString name = i < renamed ? QStringLiteral("改名 %1").arg(i) : QStringLiteral("新闻素材 %1").arg(i);
        list.append(record(QStringLiteral("reply-folder-%1").arg(i, 6, 10, QLatin1Char('0')), name, 0,
                           QStringLiteral("_PUBLIC_DOMAIN_")));
    }
    return list;
}

void silent(QtMsgType, const QMessageLogContext &, const QString &) {}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A model with the 10,000-folder tree, and the folder under which the
// reply is merged (one inside a project), optionally already holding the
// first load.
struct TreeSetup
{
    explicit TreeSetup(bool loaded)
    {
        SResFolderListAry projects = projectTree();
        model.LoadChildFolderFinished(projects, QStringLiteral("_GROUP_DOMAIN_"), false);
        node = static_cast<QTreeItem *>(model.folderIdToModelIndex(folderId(kProjects / 2, 1)).internalPointer());
        if (loaded) {
            SResFolderListAry first = reply(0, 0);
            model.InsertFolderTreeItem(node, first);
            deleteFolderNodes(first);
        }
    }
    QTreeModel model{nullptr, nullptr};
    QTreeItem *node = nullptr;
};

double timeMerge(bool loaded, int renamed, int removed, int *children)
{
    std::vector<double> samples;
    for (int run = 0; run < kRuns; ++run) {
        TreeSetup setup(loaded);
        SResFolderListAry list = reply(renamed, removed);
        QElapsedTimer t;
        t.start();
        setup.model.InsertFolderTreeItem(setup.node, list);
        samples.push_back(t.nsecsElapsed() / 1e6);
        *children = setup.node->getChildCount();
        deleteFolderNodes(list);
    }
    return median(samples);
}

double timeStandardModel(int *rows)
{
    std::vector<double> samples;
    for (int run = 0; run < kRuns; ++run) {
        QStandardItemModel model;
        for (int p = 0; p < kProjects; ++p) {
            auto *project = new QStandardItem(QStringLiteral("项目 %1").arg(p));
            for (int i = 1; i <= kFoldersPerProject; ++i)
                project->appendRow(new QStandardItem(QStringLiteral("素材目录 %1-%2").arg(p).arg(i)));
            model.appendRow(project);
        }
        QStandardItem *under = model.item(kProjects / 2);
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kReply; ++i) {
            auto *item = new QStandardItem(QStringLiteral("新闻素材 %1").arg(i));
            item->setData(QStringLiteral("reply-folder-%1").arg(i, 6, 10, QLatin1Char('0')), Qt::UserRole + 2);
            item->setData(0, Qt::UserRole + 3);
            item->setData(false, Qt::UserRole + 4);
            item->setData(QStringLiteral("_PUBLIC_DOMAIN_"), Qt::UserRole + 5);
            under->appendRow(item);
        }
        samples.push_back(t.nsecsElapsed() / 1e6);
        *rows = under->rowCount() - kFoldersPerProject;
    }
    return median(samples);
}

// 1,000 clicks' look-ups: the index of a folder, its id path, its project
// and its record, for folders spread over the tree.
double timeLookups(int *found)
{
    std::vector<double> samples;
    TreeSetup setup(true);
    QStringList ids;
    for (int i = 0; i < 1000; ++i)
        ids << folderId((i * 37) % kProjects, 1 + (i * 53) % kFoldersPerProject);
    for (int run = 0; run < kRuns; ++run) {
        int hits = 0;
        QElapsedTimer t;
        t.start();
        for (const QString &id : qAsConst(ids)) {
            const QModelIndex index = setup.model.folderIdToModelIndex(id);
            hits += index.isValid() && !setup.model.loadTreeIdsToRootByLeafId(id).isEmpty()
                    && setup.model.getGroupDomainId(id) != id
                    && !setup.model.transeQModelIndexToJson(index).isEmpty();
        }
        samples.push_back(t.nsecsElapsed() / 1e6);
        *found = hits;
    }
    return median(samples);
}

QString ms(double v)
{
    return QString::number(v, 'f', 2).rightJustified(8) + QStringLiteral(" ms");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(&silent);

    int rows = 0;
    const double floorMs = timeStandardModel(&rows);
    int afterFirst = 0, afterRepeat = 0, afterChange = 0, found = 0;
    const double firstMs = timeMerge(false, 0, 0, &afterFirst);
    const double repeatMs = timeMerge(true, 0, 0, &afterRepeat);
    const double changeMs = timeMerge(true, kReply / 10, kReply / 10, &afterChange);
    const double lookupMs = timeLookups(&found);

    QTextStream out(stdout);
    auto line = [&](const char *what, double v) {
        out << "  " << QString::fromLatin1(what).leftJustified(46) << ms(v) << "  ("
            << QString::number(v / floorMs, 'f', 2) << "x, target <= 2.00)\n";
    };
    out << "bench_trees: tree of " << kProjects * (kFoldersPerProject + 1) << " folders, reply of " << kReply
        << " folders under one node, median of " << kRuns << " runs\n";
    out << "  " << QStringLiteral("QStandardItemModel: append %1 rows under one item").arg(rows).leftJustified(46)
        << ms(floorMs) << "  (floor)\n";
    line("merge, first load", firstMs);
    line("merge, identical repeat", repeatMs);
    line("merge, 10 % renamed and 10 % removed", changeMs);
    out << "  " << QStringLiteral("1000 clicks' look-ups (%1 found)").arg(found).leftJustified(46) << ms(lookupMs)
        << "\n";
    const bool sound = rows == kReply && afterFirst == kReply && afterRepeat == kReply
                       && afterChange == kReply - kReply / 10 && found == 1000;
    if (!sound)
        out << "  the trees did not come out as expected\n";
    return sound ? 0 : 1;
}
