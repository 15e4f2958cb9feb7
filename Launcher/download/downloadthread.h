#pragma once

#include "database/downloadtask.h"
#include "launcherglobal.h"
#include "targetfolders.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QThread>
#include <QMetaType>
#include <QUrl>

#include <memory>

class QEventLoop;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// One file of the task in work.
struct DownloadFileInfo
{
    // 0 fetched from the download service by storage path id; 1 fetched from
    // a direct address; 2 copied from a mounted share.
    int type = 0;
    // type 0: the file name; type 1: the address; type 2: the local source path.
    QString srcFileName;
    QString pathId;
    QString relativePath;
    // Full local path of the target.
    QString targetFileName;
    qint64 fileSize = 0;
    qint64 downloadedSize = 0;
    // Position in the task's files.
    int index = 0;
    // The size stated when the task was taken (the larger of the size
    // answer and the file list's), before anything learnt from answers.
    qint64 statedSize = 0;
    // The size the file list gives for the file (0 for a copy from the
    // share), as a failure text names it.
    qint64 listedSize = 0;
    // Kept with the task from answers (downloadnames.h): the server file's
    // validator the target's bytes belong to, its weak ETag, and its total
    // as an answer stated it (0 unknown; a later answer that states another
    // total is of another version). For a copy from the share the
    // validator is the identity of the source file the target's bytes were
    // copied from (its inode, size, modification time and change time).
    QString validator;
    QString weakTag;
    qint64 learntSize = 0;
};

// A download worker: serves launcher::downTaskWorkQueue one task at a time
// (downloadqueue.h) until it has found nothing to take 61 times in a row, a
// poll interval apart, or until stop(). For each task it expands the stored
// file information into DownloadFileInfo records and fetches the files by
// byte ranges appended to their targets, or copies them from the mounted
// share, so that an interrupted file resumes from its target's length.
//
// Threads: created, started and deleted on the GUI thread; run(), the
// transfer and the reply handlers run on the worker's own thread, with a
// network access manager that lives there. The worker reports only through
// its signals (queued to the manager) and writes only the shared fields of
// its task record (DOWNLOAD_TASK); it takes the login record and the user's
// preferences as copies with each task. It never touches a task after
// downloadFinishedSign.
//
// Waits: a byte range has no time limit of its own, but the transfer gives up
// after 3600000 ms without any data, and every wait (ranges, size requests,
// copies) looks at the stop flag and the task's status at least once a second,
// so a pause, a delete or a stop ends a stalled request promptly. The
// time-outs go through NetworkHelper::effectiveTimeout (the tests' cap).
class DownloadThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kPollIntervalMs = 10000;
    // Empty polls after which a worker ends (its 61st ends it).
    static constexpr int kEmptyPollLimit = 60;
    static constexpr int kSizeRequestTimeoutMs = 180000;
    static constexpr int kTransferTimeoutMs = 3600000;
    static constexpr qint64 kProgressStep = 512000;
    // Byte ranges in a row that may end without adding a byte before the
    // file fails.
    static constexpr int kMaxEmptyRanges = 3;
    // Times a file may start again from its first byte, in one run of its
    // task, because an answer was of another version of the server's file
    // (or could not show it was of the same one, or was the whole file sent
    // for a resumed range); the next such answer fails the file. A file that really changed starts again once; only a server
    // whose answers never hold still reaches the bound.
    static constexpr int kMaxVersionRestarts = 3;
    static constexpr qint64 kReadBufferBytes = 4 * 1048576;
    static constexpr int kIoBufferBytes = 1048576;

    explicit DownloadThread(QObject *parent);
    ~DownloadThread() override;

    // Asks the worker to end after the step in progress; wakes it when it
    // waits for a task and ends its request in flight within a second.
    void stop();

    // Test seam: the idle poll interval; 0 restores kPollIntervalMs.
    static void setPollIntervalForTests(int ms);
    // Test seam: a share copy waits this long before each block (a stop, a
    // pause or a delete still end the wait at once), so that a test can
    // change the source in the middle of a copy; 0, the program's value,
    // copies at full speed.
    static void setCopyPaceForTests(int msPerBlock);

public slots:
    void tryDeleteThread();

signals:
    void noticeDescSignal(DownLoadTask *pTask);
    void noticeStatusChange(QString taskId, int status);
    void percentSign(QString tskId, bool currentFileFinished, QString targetName);
    void updateTaskDataToDB(DownLoadTask *pTask);
    void downloadFinishedSign(QString taskId);
    void downThreadFinished(DownloadThread *t);
    // What answers told of the server's file at fileIndex of the task (its
    // validator and its weak ETag, each empty when none; its size, 0 when
    // unknown), to be kept with the task.
    void sourceLearntSign(QString taskId, int fileIndex, QString validator, QString weakTag, qint64 size);

protected:
    void run() override;

private:
    void work();
    bool init();
    void recycleDownloadFile();
    void recycle();
    // The task fails with an error kind and text, when it is still running (a
    // pause or delete of the manager is never turned into an error).
    void fail(int errorType, const QString &errorInfo);
    bool running() const;
    qint64 progressSum() const;

    // Transfer (downloadthread_transfer.cpp).
    bool getFileSize(const QUrl &url, qint64 fallback);
    bool getFileSizeByFullPath(QString pathId, QString relativePath, QString fileName);
    bool downloadFile(DownloadFileInfo *info);
    // One byte range, first to last; a negative last asks for the rest of
    // the file.
    bool onDownload(int chunkIndex, qint64 first, qint64 last);
    // Opens a target of the task for appending, in the task's folder held
    // since its start (taskFolder), never through a symbolic link at its
    // name; step says which step this is. Refused, with the task failed and
    // a text that says why, when the folder's path no longer leads to the
    // held folder (a level moved aside, a link or another folder at its
    // name). Null when refused or when it cannot be opened.
    QFile *openFileForWrite(const QString &path, targetfolders::Step step);
    // The task's folder (held) still is where its path leads: otherwise the
    // text of why a step there is refused, else empty.
    QString folderChanged() const;
    // True while the task's folder is still at its path; otherwise fails
    // the task (its file cannot be found where the task says it is).
    bool targetStillThere(const DownloadFileInfo *info);
    void httpReadyRead();
    void networkReplyProgress(qlonglong bytesRead, qlonglong totalBytes);
    // Reports the bytes of the range in flight that reached the file since
    // the last report, if any.
    void reportWrittenProgress();
    void httpFinished();
    bool copyFile(DownloadFileInfo *info);
    // One block of a copy: the bytes copied (0 at the source's end), -1 when
    // the source cannot be read, -2 when the target cannot be written.
    qint64 copyBlock(QFile &source, QFile &target, qint64 block, bool *kernelCopy);
    // The wait of setCopyPaceForTests before a block; nothing otherwise.
    void pauseBeforeBlock();
    void replyHttpFinished();
    QNetworkRequest workerRequest(const QUrl &url) const;
    // Runs loop until the reply ends, aborting it when the task stops
    // running, the worker is stopped or timeoutMs (> 0) passes.
    bool waitForReply(QNetworkReply *reply, QEventLoop &loop, int timeoutMs);
    // waitForReply for a size request, under its own time-out.
    bool waitForSizeReply(QNetworkReply *reply);
    // Checks the answer to a byte range before its first byte is appended.
    bool acceptReply();
    // The server states a larger size than the file was fetched to.
    void raiseFileSize(qint64 size);
    // The answer to a resumed range cannot show that it is of the version
    // the target's bytes are of: a validator is kept and the answer carries
    // neither it as its strong ETag nor as its Last-Modified; or a weak tag
    // is kept (alone or beside a date) and the answer's ETag is missing or
    // differs (compared weakly). Nothing kept: nothing tells.
    bool answerOfOtherVersion(const QNetworkReply *reply) const;
    // The answer's validator (a strong ETag, else Last-Modified), its weak
    // ETag and the file's total it states (0: none) are kept with the task
    // when they are new; reply null: only the total.
    void learnSource(const QNetworkReply *reply, qint64 statedTotal);
    // An answer states the file's total (a 206's Content-Range total, the
    // length of a whole file, the size a 416 gives; negative: none) other
    // than the total an earlier answer stated for the version the target's
    // bytes are of: the answer is of another version, whatever its
    // validators say (a server without any, or one whose Last-Modified
    // stayed while the file was replaced).
    bool statesOtherTotal(qint64 total) const;
    // What was learnt of the server's file goes, also from the task's
    // entry: an answer into an empty target is of another version than the
    // one an earlier run learnt of.
    void setAsideLearntSource();
    // Why an answer to a resumed range begins the file again, as the text
    // of the failure after the bound says it: the answer names another
    // validator than the one kept (the file changed); it cannot show its
    // version (a weak tag that differs, a validator missing); or it is the
    // whole file (200) without a sign of another version (a server that
    // ignores ranges).
    enum class RestartCause { OtherVersion, VersionUntold, WholeFile };
    // The answer carries a validator of the kind kept (a strong ETag, or a
    // Last-Modified) that is not the kept one.
    bool answerNamesOtherVersion(const QNetworkReply *reply) const;
    // An answer to a resumed range is not of the bytes the target holds (a
    // 200, which is always the whole file, or an answer of another version):
    // the target starts again from its first byte. False when it cannot, or
    // when the file has started again kMaxVersionRestarts times already (the
    // file fails with a text for the cause).
    bool restartFromZero(const QNetworkReply *reply, RestartCause cause);
    // One start again from the first byte is counted for the cause; past
    // kMaxVersionRestarts the file fails with a text for what the starts
    // again showed together, and the result is false.
    bool countRestart(const QNetworkReply *reply, RestartCause cause);
    // That text: what the answers that began the file again, and the one
    // refused at the bound, showed.
    QString restartsText() const;
    // Sizes and validators learnt from the version the target began with do
    // not hold for the whole file that replaces it.
    void forgetLearntSource();
    // A whole file (200) without a length for a resumed range: its bytes go
    // to a file beside the target (wholeAside), so that an answer that
    // ends short, which without a length looks like an end, costs none of
    // the target's bytes. False when that file cannot be made.
    bool beginWholeAside();
    // The answer written beside the target has ended: as long as the size
    // stated for the file, it replaces the target; otherwise it goes and
    // the target keeps its bytes. As long as the total an earlier answer
    // stated, it was the server's whole file, smaller than the file: the
    // task fails. Any other length: the next range is asked again (the
    // start again was counted when the answer began). A whole file that
    // cannot be put in the target's place fails the task; the target keeps
    // its bytes (currentFile is null only when the target, once replaced,
    // cannot be opened again).
    void settleWholeAside(const QNetworkReply *reply);
    // The file the answer in flight is written to.
    QFile *replySink() const;
    // The failure text of a 416 to a range inside the size the file is
    // fetched to: what the server's file is, as far as the answer tells.
    QString rangeNotThere(const QNetworkReply *reply) const;
    // A whole-file answer (200) that is not the file: nothing of it stays.
    void rollBackWholeAnswer();
    void refuseWholeAnswer();

    QString mTaskId;
    QString mTaskName;
    QString mFolderResId;
    int emptyPollCount = 0;
    QAtomicInt mCanceled = 0;
    QElapsedTimer downloadTime;
    DOWNLOAD_TASK *mDownLoadTask = nullptr;
    qint64 lastFileSize = 0;
    qint64 lastProgress = 0;
    int lastSecond = 0;
    QList<DownloadFileInfo *> downloadFileList;
    QUrl downloadUrl;
    QNetworkAccessManager *networkManager = nullptr;
    QNetworkReply *currentReply = nullptr;
    QFile *currentFile = nullptr;
    DownloadFileInfo *currentFileInfo = nullptr;

    // Copies taken with the task.
    LoginInfo login;
    UserPreferences preferences;

    // State of the byte range in flight.
    QEventLoop *rangeLoop = nullptr;
    qint64 rangeFirst = 0;
    bool replyChecked = false;
    // The answer in flight is a whole file (200), checked at its end.
    bool replyWhole = false;
    // The range in flight asks whether the file goes on after a target
    // longer than the size stated now.
    bool probeLonger = false;
    bool replyAccepted = false;
    // The range in flight carries If-Range with the file's validator.
    bool ifRangeSent = false;
    // The answer to the range past the target's end says the target is the
    // whole file; the target began again from 0 for a changed file.
    bool probeComplete = false;
    bool restarted = false;
    // Starts again from the first byte in this run of the file, and the
    // answers of each cause (by RestartCause) that began them or were
    // refused at the bound.
    int versionRestarts = 0;
    int restartsFor[3] = {};
    // The lengths at which whole files without a length, written beside the
    // target, ended short of the file in this run of it.
    QList<qint64> shortWholeAnswers;
    // The task's target folder, opened when the task was taken and held
    // until it ends: every later open, create, rename and remove of its files
    // acts in it (targetfolders.h).
    std::unique_ptr<targetfolders::HeldFolder> taskFolder;
    // The whole file answered for a resumed range without a length, written
    // beside the target until it is known to be whole.
    std::unique_ptr<targetfolders::AsideFile> wholeAside;
    // That answer came short: the target kept its bytes and the same range
    // is asked again.
    bool wholeAsideShort = false;
    // The answer in flight was of another version of the file and was given
    // up: the target is empty and the next range begins at 0.
    bool restartNextRange = false;
    QString replyRefusal;
    // The failure text of a refused answer when it is not a network error.
    QString replyFailure;
    bool abortedByWorker = false;
    QByteArray ioBuffer;
};

// Records travel by pointer in the queued signals of workers and manager.
Q_DECLARE_METATYPE(DOWNLOAD_TASK *)
