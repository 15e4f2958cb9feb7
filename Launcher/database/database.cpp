#include "database.h"

#include "launcherglobal.h"
#include "writefaults.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace {

// The tables of the task database and the columns the client reads and
// writes in each (the shipped schema). A file that lacks one of them cannot
// be used; further columns are tolerated.
struct TableColumns {
    const char *table;
    const char *columns;
};
const TableColumns kSchema[] = {
    {"TSK_DOWNLOAD",
     "ID,TENANTID,USERID,FOLDERRESID,TOTALCOUNT,TASKID,STATUS,DOWNLOADSTATUS,FILESIZE,PROGRESS,RESOURCEID,FAVID,"
     "CREATED,FINISHED,ERRORINFO,REQUESTID,TASKFILEINFO,NAME,HI_PATH,LOW_PATH,FOLDERPATH,DOWNPART,DOWNLOADPATH,"
     "PRIORITY"},
    {"TSK_UPLOAD",
     "ID,REALID,SOURCENAME,TYPE,SCPINID,PATH,ISVASEPARATE,PARENTID,RESOURCEID,RESOURCENAME,CCID,BATCHID,STATUS,"
     "FILENAME,FILENAMERULE,FILEPATH,DESTFILEPATH,TOTALFILESIZE,FILESIZE,UPLOADEDSIZE,TOTALUPLOADEDSIZE,TAGS,"
     "METADATAINFO,TASKINFO,EXTENSIONINFO,CREATED,FINISHED,DOMAINTYPE,TARGETFOLDERID,TENANTID,CREATEUSERID,"
     "CHUNKSIZE,LASTMODIFIED,RELATIVEFOLDER,SOURCE,DOMAINID,ERRORDESC,DESTRELATIVEPATH,DESTUNCPATH,ISOSS,"
     "STORAGETYPE,CONCURRENTUP,PRIORITY"},
    {"CAM_LOGIN", "ID,TENANTID,USERID,USERNAME,PASSWORD,LOGINTIME,TYPE,REMEMBER,AUTOLOGIN"},
    {"COM_SETTING", "TENANTID,USERID,CONTENT,UPDATE_TIME"},
};

// The SQLite connection under the driver's (the documented way to reach it).
sqlite3 *sqliteHandle(const QSqlDatabase &connection)
{
    const QVariant v = connection.driver() ? connection.driver()->handle() : QVariant();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// Binds a value as the driver would: null, integers, reals, bytes, text.
int bindSqliteValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.userType()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, index, qint64(value.toULongLong()));
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray *bytes = static_cast<const QByteArray *>(value.constData());
        return sqlite3_bind_blob(statement, index, bytes->constData(), bytes->size(), SQLITE_STATIC);
    }
    case QMetaType::QString: {
        // The list holds the text while the row is stepped.
        const QString *text = static_cast<const QString *>(value.constData());
        return sqlite3_bind_text16(statement, index, text->utf16(), int(text->size() * sizeof(QChar)), SQLITE_STATIC);
    }
    default: {
        const QString text = value.toString();
        return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * sizeof(QChar)), SQLITE_TRANSIENT);
    }
    }
}

// SQLite's own words for a failure, else the driver's.
QString errorText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.driverText() : error.databaseText();
}

// SQLite's answer says the file takes no writes: it or its folder is
// read-only (or owned by another user), it cannot be opened for the journal
// or the write-ahead log, or the disk refuses the bytes. A refused statement
// (a constraint, a trigger) is not among these, nor a disk that fails to
// read (SQLITE_IOERR_READ, _SHORT_READ and the other read-side codes): that
// statement fails alone. The connection gives extended result codes (open);
// a bare SQLITE_IOERR says nothing of the side and counts as a write.
bool fileTakesNoWrites(const QSqlError &error)
{
    bool ok = false;
    const int extended = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        return false;
    switch (extended & 0xff) {
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_FULL:
        return true;
    case SQLITE_IOERR:
        switch (extended) {
        case SQLITE_IOERR:
        case SQLITE_IOERR_WRITE:
        case SQLITE_IOERR_FSYNC:
        case SQLITE_IOERR_DIR_FSYNC:
        case SQLITE_IOERR_TRUNCATE:
        case SQLITE_IOERR_DELETE:
        case SQLITE_IOERR_SHMOPEN:
        case SQLITE_IOERR_SHMSIZE:
        case SQLITE_IOERR_BEGIN_ATOMIC:
        case SQLITE_IOERR_COMMIT_ATOMIC:
        case SQLITE_IOERR_ROLLBACK_ATOMIC:
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

// Why the file at path takes no writes, as far as the system tells: its
// folder (SQLite makes its journal and log files there), else the file
// itself; then SQLite's own words.
QString unwritableReason(const QString &path, const QString &sqliteText)
{
    QStringList parts;
    const QString folder = QFileInfo(path).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        parts << QStringLiteral("the folder %1 cannot be written (%2)")
                     .arg(QDir::toNativeSeparators(folder), QString::fromLocal8Bit(std::strerror(errno)));
    else if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
        parts << QStringLiteral("the file cannot be written (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    parts << QStringLiteral("SQLite: %1").arg(sqliteText);
    return parts.join(QStringLiteral("; "));
}

// The same in the user's words: what the user can check, never the system's
// or SQLite's English (the critical line keeps those).
QString unwritableUserReason(const QString &path, const QSqlError &error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("所在文件夹 %1 不可写入").arg(QDir::toNativeSeparators(folder));
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
        return QStringLiteral("该文件不可写入");
    bool ok = false;
    const int extended = error.nativeErrorCode().toInt(&ok);
    switch (ok ? extended & 0xff : -1) {
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间已满");
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return QStringLiteral("该文件为只读,或当前用户无权写入");
    case SQLITE_CANTOPEN:
        return QStringLiteral("无法打开该文件或其日志文件");
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("该文件正被其他程序占用");
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("该文件已损坏");
    case SQLITE_IOERR:
        return QStringLiteral("磁盘读写出错");
    default:
        return QStringLiteral("数据库拒绝了写入");
    }
}

} // namespace

RowWrite database::refusalOf(const QSqlError &sqlError)
{
    bool ok = false;
    const int extended = sqlError.nativeErrorCode().toInt(&ok);
    if (!ok)
        return RowWrite::FileRefused;
    switch (extended & 0xff) {
    case SQLITE_CONSTRAINT: // a NOT NULL, UNIQUE, CHECK or foreign key; a trigger's RAISE
    case SQLITE_MISMATCH:
    case SQLITE_TOOBIG:
    case SQLITE_RANGE: // values that do not fit the statement's parameters
        return RowWrite::RefusedForItself;
    default:
        return RowWrite::FileRefused;
    }
}

RowWrite database::outcomeOf(int result) const
{
    if (result == 1)
        return RowWrite::Written;
    return result == 0 ? lastRefusalKind : RowWrite::FileRefused;
}

QString database::unwritableUserMessage(const QString &path, const QString &why)
{
    // What the user will see until the file takes writes, and that nothing
    // waits for a restart: the client finds out by itself.
    return QStringLiteral("任务数据库 %1 无法写入(%2)。在它恢复写入之前:新的传输任务不会开始;删除、清空和导入会被拒绝,"
                          "任务不作改动;正在进行的任务会继续完成,其结果在恢复写入后自动保存。"
                          "请检查磁盘空间,以及该文件及其所在文件夹能否由当前用户写入。恢复写入后无需重新启动,"
                          "等待中的任务会自动开始。此提示在本次运行中只显示一次。")
        .arg(QDir::toNativeSeparators(path), why);
}

namespace {

// BEGIN, COMMIT or ROLLBACK of a batch, run through SQLite itself as the
// batch's statements are: the driver's transaction calls keep SQLite's words
// but drop its result code, and a COMMIT that a full or failing disk refuses
// must be seen as the refused write it is. The error carries the code.
bool runTransactionControl(sqlite3 *handle, const char *statement, QSqlError *error)
{
    if (sqlite3_exec(handle, statement, nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    *error = QSqlError(QStringLiteral("Unable to run %1").arg(QLatin1String(statement)),
                       QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::TransactionError,
                       QString::number(sqlite3_extended_errcode(handle)));
    return false;
}

// Rows the connection has inserted, changed or deleted so far. A write that
// changed none wrote no page (an update that matched no row), so a file that
// refuses writes takes it all the same: only a stored change shows that the
// file takes writes again.
qint64 storedChanges(sqlite3 *handle)
{
    return sqlite3_total_changes64(handle);
}

// The insert of a batch of waiting download rows.
QString downloadBatchInsert()
{
    return QStringLiteral(
        "insert into TSK_DOWNLOAD(ID,TENANTID,USERID,TASKID,NAME,FOLDERRESID,STATUS,CREATED) values(?,?,?,?,?,?,?,?)");
}

// The most rows a status list of the transfer pages returns.
const int kListLimit = 500;
// Downloads and uploads never run more than this many at once.
const int kMaxConcurrentTasks = 12;

QString conditions(const QMap<QString, QString> &where, QVariantList *values)
{
    QStringList parts;
    for (auto it = where.constBegin(); it != where.constEnd(); ++it) {
        parts << it.key() + QStringLiteral("=?");
        values->append(it.value());
    }
    return parts.join(QStringLiteral(" and "));
}

// "1,3" -> {1, 3}. Only non-empty runs of decimal digits separated by single
// commas are accepted; anything else (spaces, signs, quotes, SQL text) makes
// the whole list invalid.
bool parseStatuses(const QString &text, QVariantList *statuses)
{
    statuses->clear();
    if (text.isEmpty())
        return false;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 9)
            return false;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        statuses->append(part.toInt());
    }
    return true;
}

// "'a','b'" -> {"a", "b"}. Every entry must be one id in single quotes, with
// no quote inside; anything else makes the whole list invalid.
bool parseQuotedIds(const QString &text, QVariantList *ids)
{
    ids->clear();
    if (text.isEmpty())
        return false;
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &part : parts) {
        if (part.size() < 3 || !part.startsWith(QLatin1Char('\'')) || !part.endsWith(QLatin1Char('\'')))
            return false;
        const QString id = part.mid(1, part.size() - 2);
        if (id.contains(QLatin1Char('\'')))
            return false;
        ids->append(id);
    }
    return true;
}

// The values of "ID in (?, …) and +TENANTID=? and +CREATEUSERID=?": the ids,
// then the owner.
QVariantList idsThenOwner(const QStringList &ids, const QString &tenantId, const QString &createUserId)
{
    QVariantList values;
    values.reserve(ids.size() + 2);
    for (const QString &id : ids)
        values << id;
    values << tenantId << createUserId;
    return values;
}

QString placeholders(int count)
{
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << QStringLiteral("?");
    return marks.join(QLatin1Char(','));
}

// One value for every row of a batch.
QVariantList repeated(const QVariant &value, int rows)
{
    QVariantList list;
    list.reserve(rows);
    for (int i = 0; i < rows; ++i)
        list << value;
    return list;
}

bool ownerGiven(const QString &tenantId, const QString &userId)
{
    if (!tenantId.isEmpty() && !userId.isEmpty())
        return true;
    qWarning() << "task database: a task query without its tenant or user is refused";
    return false;
}

bool statusesParsed(const QString &text, QVariantList *statuses)
{
    if (parseStatuses(text, statuses))
        return true;
    qWarning().noquote() << "task database: a status list that is not numbers separated by commas is refused:" << text;
    return false;
}

bool quotedIdsParsed(const QString &text, QVariantList *ids)
{
    if (parseQuotedIds(text, ids))
        return true;
    qWarning() << "task database: an id list that is not quoted ids separated by commas is refused";
    return false;
}

int clampedTaskCount(int count)
{
    return qBound(0, count, kMaxConcurrentTasks);
}

// Values of numeric columns may come back as integers, reals or text.
qint64 truncatedInt64(const QVariant &value)
{
    if (value.isNull())
        return 0;
    if (value.userType() == QMetaType::LongLong || value.userType() == QMetaType::Int)
        return value.toLongLong();
    const double d = value.toDouble();
    if (!std::isfinite(d))
        return 0;
    return qint64(std::trunc(d));
}

void fillDownloadList(DOWNLOAD_TASK &task, const QSqlQuery &q)
{
    task.id = q.value(QStringLiteral("ID")).toString();
    task.tenantId = q.value(QStringLiteral("TENANTID")).toString();
    task.userId = q.value(QStringLiteral("USERID")).toString();
    task.folderResId = q.value(QStringLiteral("FOLDERRESID")).toString();
    task.folderPath = q.value(QStringLiteral("FOLDERPATH")).toString();
    task.taskId = q.value(QStringLiteral("TASKID")).toString();
    task.status = q.value(QStringLiteral("STATUS")).toInt();
    task.downloadStatus = q.value(QStringLiteral("DOWNLOADSTATUS")).toInt();
    task.fileSize = q.value(QStringLiteral("FILESIZE")).toLongLong();
    task.progress = q.value(QStringLiteral("PROGRESS")).toLongLong();
    task.resourceId = q.value(QStringLiteral("RESOURCEID")).toString();
    task.favId = q.value(QStringLiteral("FAVID")).toString();
    task.created = q.value(QStringLiteral("CREATED")).toString();
    task.finished = q.value(QStringLiteral("FINISHED")).toString();
    task.errorInfo = q.value(QStringLiteral("ERRORINFO")).toString();
    task.requestId = q.value(QStringLiteral("REQUESTID")).toString();
    task.taskFileInfo = q.value(QStringLiteral("TASKFILEINFO")).toString();
    task.name = q.value(QStringLiteral("NAME")).toString();
}

void fillDownloadFull(DOWNLOAD_TASK &task, const QSqlQuery &q)
{
    fillDownloadList(task, q);
    task.totalCount = q.value(QStringLiteral("TOTALCOUNT")).toInt();
    task.hiPath = q.value(QStringLiteral("HI_PATH")).toString();
    task.lowPath = q.value(QStringLiteral("LOW_PATH")).toString();
    task.downPart = q.value(QStringLiteral("DOWNPART")).toInt();
    task.downloadPath = q.value(QStringLiteral("DOWNLOADPATH")).toString();
}

// The positions of a result's columns by name, found at its first row and
// kept for the others: QSqlQuery::value(name) builds the whole record again
// for every value it reads, which made reading back the rows of a large
// import cost more than storing them.
class ColumnPositions
{
public:
    QVariant value(const QSqlQuery &q, const char *name)
    {
        if (!mFound) {
            const QSqlRecord record = q.record();
            for (int i = 0; i < record.count(); ++i)
                mPositions.insert(record.fieldName(i).toUpper(), i);
            mFound = true;
        }
        const int at = mPositions.value(QLatin1String(name), -1);
        // A column the result lacks: the query's own lookup and its warning.
        return at < 0 ? q.value(QLatin1String(name)) : q.value(at);
    }

private:
    QHash<QString, int> mPositions;
    bool mFound = false;
};

// value(column name) gives the column's value as the Qt driver gives it.
template <typename Value>
void fillUpload(UPLOAD_TASK &task, Value value)
{
    const auto text = [&value](const char *column) { return value(column).toString(); };
    const auto integer = [&value](const char *column) { return value(column).toInt(); };
    const auto int64 = [&value](const char *column) { return value(column).toLongLong(); };

    task.id = text("ID");
    task.status = integer("STATUS");
    task.domainType = integer("DOMAINTYPE");
    task.fileNameRule = integer("FILENAMERULE");
    task.isVASeparate = integer("ISVASEPARATE") == 1;
    task.source = text("SOURCE");
    task.parentId = text("PARENTID");
    task.targetFolderId = text("TARGETFOLDERID");
    task.domainId = text("DOMAINID");
    task.scpInId = text("SCPINID");
    task.errorDesc = text("ERRORDESC");
    task.fileName = text("FILENAME");
    task.filePath = text("FILEPATH");
    task.relativeFolder = text("RELATIVEFOLDER");
    task.path = text("PATH");
    task.concurrentUp = integer("CONCURRENTUP");
    task.totalUploadedSize = int64("TOTALUPLOADEDSIZE");
    task.totalFileSize = int64("TOTALFILESIZE");
    task.fileSize = int64("FILESIZE");
    task.uploadedSize = int64("UPLOADEDSIZE");
    task.created = text("CREATED");
    task.finished = text("FINISHED");
    task.resourceId = text("RESOURCEID");
    task.resourceName = text("RESOURCENAME");
    task.type = integer("TYPE");
    task.ccid = text("CCID");
    task.batchId = text("BATCHID");
    task.destFilePath = text("DESTFILEPATH");
    task.isOss = integer("ISOSS");
    task.storageType = integer("STORAGETYPE");
    task.destUncPath = text("DESTUNCPATH");
    task.destRelativePath = text("DESTRELATIVEPATH");
    task.metadataInfo = text("METADATAINFO");
    task.taskInfo = text("TASKINFO");
    task.extensionInfo = text("EXTENSIONINFO");
    task.tags = text("TAGS");
    task.createUserId = text("CREATEUSERID");
    task.tenantId = text("TENANTID");
    task.realId = text("REALID");
    task.sourceName = text("SOURCENAME");
    task.chunkSize = truncatedInt64(value("CHUNKSIZE"));
    task.lastModified = text("LASTMODIFIED");
}

// Fills the rows of one result, its column positions found once.
auto uploadFiller()
{
    return [columns = ColumnPositions()](UPLOAD_TASK &task, const QSqlQuery &q) mutable {
        fillUpload(task, [&columns, &q](const char *column) { return columns.value(q, column); });
    };
}

// Whether the bytes are ASCII characters only.
bool isAscii(const char *bytes, int size)
{
    unsigned char any = 0;
    for (int i = 0; i < size; ++i)
        any |= static_cast<unsigned char>(bytes[i]);
    return any < 0x80;
}

// A value of the current row of a statement stepped through SQLite itself,
// made as the Qt driver makes it: integers as qint64, reals as double, NULL
// as a null string, text as UTF-16, blobs as bytes. The conversions applied
// to it then give what they give on a QSqlQuery's value.
QVariant driverValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_NULL:
        return QVariant(QVariant::String);
    case SQLITE_BLOB: {
        const char *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return QByteArray(bytes, sqlite3_column_bytes(statement, column));
    }
    default: {
        // Text of ASCII characters only reads the same from the stored UTF-8
        // and skips SQLite's conversion to UTF-16, which goes character by
        // character into memory of its own; other text takes that way, so
        // that what was stored comes back exactly as the driver gives it.
        const char *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
        const int size = sqlite3_column_bytes(statement, column);
        if (utf8 && isAscii(utf8, size))
            return QString::fromLatin1(utf8, size);
        const QChar *text = static_cast<const QChar *>(sqlite3_column_text16(statement, column));
        return QString(text, sqlite3_column_bytes16(statement, column) / int(sizeof(QChar)));
    }
    }
}

// The columns of a statement stepped through SQLite, read by name. Every
// caller names a column by a literal: its position is looked up once per
// literal and statement, not once per value.
class DirectRow
{
public:
    explicit DirectRow(sqlite3_stmt *statement)
        : statement(statement)
    {
        const int n = sqlite3_column_count(statement);
        for (int i = 0; i < n; ++i)
            positions.insert(QString::fromUtf8(sqlite3_column_name(statement, i)).toUpper(), i);
    }

    QVariant value(const char *name)
    {
        auto it = byLiteral.constFind(name);
        if (it == byLiteral.constEnd())
            it = byLiteral.insert(name, positions.value(QString::fromLatin1(name).toUpper(), -1));
        if (*it < 0) {
            // The words QSqlQuery uses for a column the result lacks.
            qWarning("QSqlQuery::value: unknown field name '%s'", name);
            return QVariant();
        }
        return driverValue(statement, *it);
    }

private:
    sqlite3_stmt *statement;
    QHash<QString, int> positions;
    QHash<const char *, int> byLiteral;
};

} // namespace

database::database() = default;

database::~database()
{
    close();
}

bool database::open(const QString &path)
{
    if (opened)
        return true;
    // The client never creates the file (nor a directory's worth of one).
    if (!QFileInfo(path).isFile())
        return false;
    // The default connection, as the rest of the client expects; the name is
    // kept so close() removes exactly what open() added.
    connectionName = QString::fromLatin1(QSqlDatabase::defaultConnection);
    connection = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    connection.setDatabaseName(path);
    bool ok = connection.open();
    if (ok) {
        // The driver's errors carry SQLite's extended result codes too, so a
        // read error tells itself from a refused write (fileTakesNoWrites).
        if (sqlite3 *handle = sqliteHandle(connection))
            sqlite3_extended_result_codes(handle, 1);
        // SQLite opens lazily: a file that is no database only shows at the
        // first read. The allow-list is the schema itself, read here: the
        // four tables and the columns they actually have in this file.
        QSqlQuery info(connection);
        ok = info.exec(QStringLiteral("select count(*) from sqlite_master"));
        if (!ok)
            error = info.lastError();
        QStringList problems;
        for (const TableColumns &wanted : kSchema) {
            if (!ok)
                break;
            const QString table = QLatin1String(wanted.table);
            QStringList columns;
            if (info.exec(QStringLiteral("pragma table_info(%1)").arg(table))) {
                while (info.next())
                    columns << info.value(1).toString();
            }
            if (columns.isEmpty()) {
                problems << QStringLiteral("no table %1").arg(table);
                continue;
            }
            QStringList missing;
            for (const QString &column : QString::fromLatin1(wanted.columns).split(QLatin1Char(','))) {
                if (!columns.contains(column))
                    missing << column;
            }
            if (!missing.isEmpty())
                problems << QStringLiteral("table %1 lacks the columns %2").arg(table, missing.join(QStringLiteral(", ")));
            allowedColumns.insert(table, columns);
        }
        // The client never creates or alters tables in a user's file: a file
        // without the task tables is refused, not repaired.
        if (ok && !problems.isEmpty()) {
            qCritical().noquote() << "task database" << path << "cannot be used:" << problems.join(QStringLiteral("; "));
            allowedColumns.clear();
            connection.close();
            connection = QSqlDatabase();
            QSqlDatabase::removeDatabase(connectionName);
            return false;
        }
    } else {
        error = connection.lastError();
    }
    if (!ok) {
        qDebug() << "database open error.";
        allowedColumns.clear();
        connection.close();
        connection = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
        return false;
    }
    // Named in messages as the user would write it (no "bin/../..").
    filePath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    useWriteAheadLog();
    error = QSqlError();
    query = new QSqlQuery(connection);
    // Every result is read once, front to back: a forward-only query keeps
    // no copy of the rows it has passed.
    query->setForwardOnly(true);
    opened = true;
    return true;
}

// Each task row change is its own commit (a progress tick, an appointment
// answer, a page of an import), so the cost of a commit is what the user
// waits for. With the write-ahead log a commit appends its pages to the log
// and synchronises that one file; the rollback journal creates, synchronises
// and deletes a journal file and synchronises the database as well. FULL
// keeps each commit on disk when it returns. The mode is stored in the file;
// where it cannot be had (a file system without shared memory) the file
// keeps its journal and works as before.
void database::useWriteAheadLog()
{
    QSqlQuery pragma(connection);
    if (!pragma.exec(QStringLiteral("pragma journal_mode=WAL")) || !pragma.next()) {
        qWarning().noquote() << "task database: pragma journal_mode=WAL failed:" << pragma.lastError().text();
    } else if (pragma.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0) {
        qWarning().noquote() << "task database: the write-ahead log is not available; the journal mode stays"
                             << pragma.value(0).toString();
    }
    pragma.finish();
    if (!pragma.exec(QStringLiteral("pragma synchronous=FULL")))
        qWarning().noquote() << "task database: pragma synchronous=FULL failed:" << pragma.lastError().text();
}

void database::close()
{
    if (!opened)
        return;
    // No transaction outlives an operation (see the class comment), so
    // nothing written is lost here; ending the batch period is bookkeeping.
    batchPeriod = false;
    // The connection closes only without statements of its own left.
    finalizeCompiledChanges();
    delete query;
    query = nullptr;
    opened = false;
    // The next opening tells the user of its first spell again; no
    // writable-again call of this one is left to come.
    unwritable = false;
    refusedWrites = 0;
    userTold = false;
    spells = 0;
    postContext.reset();
    connection.close();
    connection = QSqlDatabase();
    QSqlDatabase::removeDatabase(connectionName);
    allowedColumns.clear();
}

QString database::getError() const
{
    return error.text();
}

bool database::transaction()
{
    if (!opened)
        return false;
    batchPeriod = true;
    return true;
}

bool database::commit()
{
    if (!opened)
        return false;
    batchPeriod = false;
    return true;
}

bool database::namesAllowed(const QString &table, const QStringList &columns, bool allowStar) const
{
    const auto it = allowedColumns.constFind(table);
    if (it == allowedColumns.constEnd())
        return false;
    for (const QString &column : columns) {
        if (allowStar && column == QLatin1String("*"))
            continue;
        if (!it->contains(column))
            return false;
    }
    return true;
}

bool database::prepareAndExec(const QString &statement, const QVariantList &values)
{
    if (!query->prepare(statement))
        return failed(statement, query->lastError());
    for (const QVariant &value : values)
        query->addBindValue(value);
    if (!query->exec())
        return failed(statement, query->lastError());
    return true;
}

bool database::failed(const QString &statement, const QSqlError &sqlError)
{
    // The statement text carries placeholders only: no value reaches the log.
    error = sqlError;
    lastRefusalKind = refusalOf(sqlError);
    // A write that SQLite did not refuse for what the row says (a busy or
    // locked file, a damaged one, a disk that fails to read it, any code
    // SQLite may add) is refused for the file as surely as by a full disk:
    // written again, it fails again until the file recovers. It starts a
    // spell like them, so its callers hold their steps and keep their ends
    // under the spell's bound, the user hears of it once, and its end is
    // seen. A read that fails is its caller's alone.
    if (fileTakesNoWrites(sqlError) || (writing && lastRefusalKind == RowWrite::FileRefused)) {
        noteWriteRefused(statement, sqlError);
        return false;
    }
    qWarning().noquote() << "task database: statement failed:" << statement << "--" << errorText(sqlError);
    return false;
}

void database::noteWriteRefused(const QString &statement, const QSqlError &sqlError)
{
    ++refusedWrites;
    if (unwritable) {
        // Every task's progress and end would write a line: a few, then a count.
        if (refusedWrites <= 3 || refusedWrites % 100 == 0)
            qWarning().noquote() << "task database: write refused (" << refusedWrites << "in this spell):" << statement
                                 << "--" << errorText(sqlError);
        return;
    }
    unwritable = true;
    ++spells;
    qWarning().noquote() << "task database: statement failed:" << statement << "--" << errorText(sqlError);
    const QString why = unwritableReason(filePath, errorText(sqlError));
    qCritical().noquote() << "task database" << QDir::toNativeSeparators(filePath) << "cannot be written:" << why
                          << "-- no task starts and nothing the user changes is done until it can be; the ends of"
                             " the tasks that run are stored then";
    // A disk that flaps starts a spell at every flap: the user hears of the
    // first, the log of every one.
    if (userTold) {
        qWarning().noquote() << "task database: spell" << spells << "since the file was opened; the user was told"
                             << "at the first and is not told again";
        return;
    }
    userTold = true;
    if (unwritableHandler)
        unwritableHandler(unwritableUserMessage(filePath, unwritableUserReason(filePath, sqlError)));
}

bool database::probeWrites()
{
    if (!opened)
        return false;
    if (!unwritable)
        return true;
    sqlite3 *handle = sqliteHandle(connection);
    if (!handle)
        return false;
    const WriteScope scope(writing);
    TaskDbWriteFaults::noteWriteOperation();
    const QString statement = QStringLiteral("pragma user_version (probe of a spell)");
    QSqlError probeError;
    // The version is read and written back in one transaction that holds
    // the write lock: no other writer's version is put back over its own.
    if (!runTransactionControl(handle, "begin immediate", &probeError))
        return failed(statement, probeError);
    sqlite3_stmt *read = nullptr;
    int version = 0;
    bool ok = sqlite3_prepare_v2(handle, "pragma user_version", -1, &read, nullptr) == SQLITE_OK
        && sqlite3_step(read) == SQLITE_ROW;
    if (ok)
        version = sqlite3_column_int(read, 0);
    sqlite3_finalize(read);
    const QByteArray write = "pragma user_version = " + QByteArray::number(version);
    ok = ok && sqlite3_exec(handle, write.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        failed(statement, QSqlError(QStringLiteral("Unable to probe"), QString::fromUtf8(sqlite3_errmsg(handle)),
                                    QSqlError::StatementError, QString::number(sqlite3_extended_errcode(handle))));
        if (!sqlite3_get_autocommit(handle))
            runTransactionControl(handle, "rollback", &probeError);
        return false;
    }
    if (!runTransactionControl(handle, "commit", &probeError)) {
        failed(statement, probeError);
        if (!sqlite3_get_autocommit(handle))
            runTransactionControl(handle, "rollback", &probeError);
        return false;
    }
    // Page 1 went to the file: it takes writes.
    noteWriteTaken();
    return true;
}

void database::noteWriteTaken()
{
    if (!unwritable)
        return;
    qInfo().noquote() << "task database" << QDir::toNativeSeparators(filePath) << "takes writes again;"
                      << refusedWrites << "writes were refused meanwhile";
    unwritable = false;
    refusedWrites = 0;
    if (writableAgainHandlers.empty())
        return;
    // Never from inside the write that ended the spell: its caller is still
    // in the middle of its work, and a handler may write and schedule.
    if (!postContext)
        postContext = std::make_unique<QObject>();
    const int spell = spells;
    QTimer::singleShot(0, postContext.get(), [this, spell] {
        // Refused again meanwhile: that spell's end will be reported.
        if (unwritable || spell != spells)
            return;
        callWritableAgainHandlers();
    });
}

void database::addWritableAgainHandler(WritableAgainHandler handler)
{
    if (handler)
        writableAgainHandlers.push_back({false, nullptr, std::move(handler)});
}

void database::addWritableAgainHandler(QObject *context, WritableAgainHandler handler)
{
    if (context && handler)
        writableAgainHandlers.push_back({true, context, std::move(handler)});
}

void database::callWritableAgainHandlers()
{
    // Handlers whose context is gone are dropped first; a handler may add
    // another, which is called from the next spell's end on.
    writableAgainHandlers.erase(std::remove_if(writableAgainHandlers.begin(), writableAgainHandlers.end(),
                                               [](const WritableAgain &h) { return h.hasContext && !h.context; }),
                                writableAgainHandlers.end());
    const std::vector<WritableAgain> now = writableAgainHandlers;
    for (const WritableAgain &h : now) {
        if (h.hasContext && !h.context)
            continue;
        h.handler();
    }
}

bool database::refused(const char *operation, const QString &table, const char *why)
{
    lastRefusalKind = RowWrite::RefusedForItself;
    qWarning() << "task database:" << operation << "on" << table << "refused:" << why;
    return false;
}

bool database::runBatch(const QString &statement, const QList<QVariantList> &columns, QVector<bool> *rowWritten,
                        QVector<bool> *rowChanged, const BatchStatement *before, QVector<RowWrite> *rowOutcome)
{
    const int rows = columns.isEmpty() ? 0 : columns.first().size();
    if (rowWritten)
        rowWritten->fill(false, rows);
    if (rowChanged)
        rowChanged->fill(false, rows);
    if (rowOutcome)
        rowOutcome->fill(RowWrite::FileRefused, rows);
    for (const QVariantList &column : columns) {
        if (column.size() != rows) {
            qWarning().noquote() << "task database: a batch with value lists of unequal length is refused:" << statement;
            return false;
        }
    }
    if (rows == 0)
        return true;
    const WriteScope scope(writing);
    sqlite3 *handle = sqliteHandle(connection);
    if (!handle)
        return failed(statement, QSqlError(QStringLiteral("no SQLite connection"), QString(), QSqlError::ConnectionError));
    TaskDbWriteFaults::noteWriteOperation();
    const qint64 changesBefore = storedChanges(handle);
    QSqlError controlError;
    if (!runTransactionControl(handle, "begin", &controlError))
        return failed(QStringLiteral("begin (batch)"), controlError);
    auto sqliteError = [handle](const QString &text) {
        return QSqlError(text, QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                         QString::number(sqlite3_extended_errcode(handle)));
    };
    bool beforeOk = true;
    if (before) {
        sqlite3_stmt *first = nullptr;
        const QString &text = before->statement;
        beforeOk = sqlite3_prepare16_v2(handle, text.utf16(), int(text.size() * sizeof(QChar)), &first, nullptr)
            == SQLITE_OK;
        if (!beforeOk)
            failed(text, sqliteError(QStringLiteral("Unable to prepare batch")));
        const int firstRows = before->columns.isEmpty() ? 0 : before->columns.first().size();
        for (int row = 0; beforeOk && row < firstRows; ++row) {
            for (int c = 0; beforeOk && c < before->columns.size(); ++c) {
                beforeOk = row < before->columns.at(c).size()
                    && bindSqliteValue(first, c + 1, before->columns.at(c).at(row)) == SQLITE_OK;
            }
            beforeOk = beforeOk && sqlite3_step(first) == SQLITE_DONE;
            if (!beforeOk)
                failed(text, sqliteError(QStringLiteral("Unable to execute batch")));
            sqlite3_reset(first);
        }
        sqlite3_finalize(first);
    }
    // One statement, prepared once and stepped once per row through SQLite
    // itself: the driver's batch would copy and convert every value through
    // its own bookkeeping, which cost twice what SQLite does.
    sqlite3_stmt *prepared = nullptr;
    bool ok = beforeOk
        && sqlite3_prepare16_v2(handle, statement.utf16(), int(statement.size() * sizeof(QChar)), &prepared, nullptr)
            == SQLITE_OK;
    if (beforeOk && !ok)
        failed(statement, sqliteError(QStringLiteral("Unable to prepare batch")));
    // Without rowWritten the batch stops at the first failing row and keeps
    // the rows before it; with it, a row refused for itself is noted and the
    // others go on, unless SQLite has undone the whole transaction. A row
    // refused for the file (busy, locked, damaged, failing disk) ends the
    // batch at once and undoes it: every further row would meet the same
    // refusal, each after the driver's whole busy wait on the GUI thread.
    bool rolledBack = false;
    bool refusedForTheFile = false;
    for (int row = 0; prepared && row < rows; ++row) {
        bool rowOk = true;
        for (int c = 0; rowOk && c < columns.size(); ++c)
            rowOk = bindSqliteValue(prepared, c + 1, columns.at(c).at(row)) == SQLITE_OK;
        rowOk = rowOk && sqlite3_step(prepared) == SQLITE_DONE;
        if (!rowOk) {
            const QSqlError rowError = sqliteError(QStringLiteral("Unable to execute batch"));
            failed(statement, rowError);
            const RowWrite kind = refusalOf(rowError);
            refusedForTheFile = kind == RowWrite::FileRefused;
            if (rowOutcome)
                (*rowOutcome)[row] = kind;
        }
        sqlite3_reset(prepared);
        if (rowOk) {
            if (rowWritten)
                (*rowWritten)[row] = true;
            if (rowOutcome)
                (*rowOutcome)[row] = RowWrite::Written;
            if (rowChanged)
                (*rowChanged)[row] = sqlite3_changes(handle) > 0;
            continue;
        }
        ok = false;
        rolledBack = sqlite3_get_autocommit(handle) != 0;
        if (!rowWritten || rolledBack || refusedForTheFile)
            break;
    }
    sqlite3_finalize(prepared);
    if (!ok && (before || refusedForTheFile) && !rolledBack) {
        // What goes first stands or falls with every row after it; a batch
        // the file refused is refused as a whole.
        if (!runTransactionControl(handle, "rollback", &controlError))
            failed(QStringLiteral("rollback (batch)"), controlError);
        rolledBack = true;
    }
    if (rolledBack) {
        qWarning().noquote() << "task database: the batch's transaction was undone:" << statement;
    } else if (!runTransactionControl(handle, "commit", &controlError)) {
        failed(QStringLiteral("commit (batch)"), controlError);
        // A full or failing disk makes SQLite undo the transaction itself;
        // a COMMIT refused otherwise (a busy file) leaves it open.
        if (!sqlite3_get_autocommit(handle) && !runTransactionControl(handle, "rollback", &controlError))
            failed(QStringLiteral("rollback (batch)"), controlError);
        rolledBack = true;
    } else if (storedChanges(handle) != changesBefore) {
        noteWriteTaken();
    }
    if (rolledBack) {
        ok = false;
        if (rowWritten)
            rowWritten->fill(false, rows);
        if (rowChanged)
            rowChanged->fill(false, rows);
        // What was written went with the transaction; a row's own refusal
        // stays its own.
        if (rowOutcome) {
            for (RowWrite &outcome : *rowOutcome) {
                if (outcome == RowWrite::Written)
                    outcome = RowWrite::FileRefused;
            }
        }
    }
    return ok;
}

// A change statement's text holds placeholders only, and the same few texts
// come back at every progress tick and state change of a task (one row's
// update by its id and owner): each is compiled once and kept, not compiled
// again at every call. Values are bound and checked as the driver binds and
// checks them.
int database::execStatement(const QString &statement, const QVariantList &values, int *rowsChanged)
{
    if (rowsChanged)
        *rowsChanged = 0;
    const WriteScope scope(writing);
    sqlite3 *handle = sqliteHandle(connection);
    if (!handle) {
        failed(statement, QSqlError(QStringLiteral("no SQLite connection"), QString(), QSqlError::ConnectionError));
        return 0;
    }
    const auto sqliteError = [handle](const QString &text, QSqlError::ErrorType type) {
        return QSqlError(text, QString::fromUtf8(sqlite3_errmsg(handle)), type,
                         QString::number(sqlite3_extended_errcode(handle)));
    };
    sqlite3_stmt *compiled = compiledChanges.value(statement);
    if (!compiled) {
        if (sqlite3_prepare16_v2(handle, statement.utf16(), int(statement.size() * sizeof(QChar)), &compiled, nullptr)
                != SQLITE_OK
            || !compiled) {
            failed(statement, sqliteError(QStringLiteral("Unable to execute statement"), QSqlError::StatementError));
            sqlite3_finalize(compiled);
            return 0;
        }
        // A bound on what is kept: texts are few, but a caller could vary one.
        if (compiledChanges.size() >= 64)
            finalizeCompiledChanges();
        compiledChanges.insert(statement, compiled);
    }
    if (sqlite3_bind_parameter_count(compiled) != values.size()) {
        failed(statement, QSqlError(QString(), QStringLiteral("Parameter count mismatch"), QSqlError::StatementError,
                                    QString::number(SQLITE_RANGE)));
        return 0;
    }
    bool ok = true;
    for (int i = 0; ok && i < values.size(); ++i)
        ok = bindSqliteValue(compiled, i + 1, values.at(i)) == SQLITE_OK;
    const qint64 changesBefore = storedChanges(handle);
    if (ok) {
        TaskDbWriteFaults::noteWriteOperation();
        const int stepped = sqlite3_step(compiled);
        ok = stepped == SQLITE_DONE || stepped == SQLITE_ROW;
        if (ok && rowsChanged)
            *rowsChanged = sqlite3_changes(handle);
    }
    if (!ok)
        failed(statement, sqliteError(QStringLiteral("Unable to fetch row"), QSqlError::StatementError));
    else if (storedChanges(handle) != changesBefore)
        noteWriteTaken();
    // Bound texts point into values: nothing may refer to them past here.
    sqlite3_reset(compiled);
    sqlite3_clear_bindings(compiled);
    return ok ? 1 : 0;
}

void database::finalizeCompiledChanges()
{
    for (sqlite3_stmt *compiled : qAsConst(compiledChanges))
        sqlite3_finalize(compiled);
    compiledChanges.clear();
}

template <typename T, typename Fill>
QList<T> database::mapRows(const QString &statement, const QVariantList &values, const QString &failPrefix, Fill fill)
{
    QList<T> result;
    if (!prepareAndExec(statement, values)) {
        if (!failPrefix.isNull())
            qDebug().noquote() << failPrefix + statement + QStringLiteral(" fail");
        query->finish();
        return result;
    }
    while (query->next()) {
        T row;
        fill(row, *query);
        result.append(row);
    }
    query->finish();
    return result;
}

template <typename T, typename Fill>
QList<T> database::mapRowsDirect(const QString &statement, const QVariantList &values, const QString &failPrefix,
                                 Fill fill)
{
    QList<T> result;
    sqlite3 *handle = sqliteHandle(connection);
    auto sqliteError = [handle](const QString &text) {
        return QSqlError(text, QString::fromUtf8(sqlite3_errmsg(handle)), QSqlError::StatementError,
                         QString::number(sqlite3_extended_errcode(handle)));
    };
    auto fail = [&](const QSqlError &error) {
        failed(statement, error);
        if (!failPrefix.isNull())
            qDebug().noquote() << failPrefix + statement + QStringLiteral(" fail");
        return result;
    };
    if (!handle)
        return fail(QSqlError(QStringLiteral("no SQLite connection"), QString(), QSqlError::ConnectionError));
    sqlite3_stmt *prepared = nullptr;
    if (sqlite3_prepare16_v2(handle, statement.utf16(), int(statement.size() * sizeof(QChar)), &prepared, nullptr)
        != SQLITE_OK) {
        sqlite3_finalize(prepared);
        return fail(sqliteError(QStringLiteral("Unable to execute statement")));
    }
    for (int i = 0; i < values.size(); ++i) {
        if (bindSqliteValue(prepared, i + 1, values.at(i)) != SQLITE_OK) {
            const QSqlError error = sqliteError(QStringLiteral("Unable to bind parameters"));
            sqlite3_finalize(prepared);
            return fail(error);
        }
    }
    DirectRow row(prepared);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(prepared)) == SQLITE_ROW) {
        T item;
        fill(item, row);
        result.append(item);
    }
    // A row SQLite cannot read ends the result: the rows before it are
    // kept, as QSqlQuery's end of rows would keep them.
    if (rc != SQLITE_DONE)
        failed(statement, sqliteError(QStringLiteral("Unable to fetch row")));
    sqlite3_finalize(prepared);
    return result;
}

template <typename T, typename Fill>
T *database::newFromFirstRow(const QString &statement, const QVariantList &values, Fill fill)
{
    T *row = nullptr;
    if (prepareAndExec(statement, values) && query->next()) {
        row = new T;
        fill(*row, *query);
    }
    query->finish();
    return row;
}

QList<QString> database::textColumn(const QString &statement, const QVariantList &values, const QString &failPrefix)
{
    return mapRows<QString>(statement, values, failPrefix,
                            [](QString &text, const QSqlQuery &q) { text = q.value(0).toString(); });
}

long database::statusTotal(const char *name, const QString &statement, const QVariantList &values)
{
    qDebug().noquote() << name << "sql:" << statement;
    bool ok = false;
    const qint64 count = countOf(statement, values, &ok);
    if (!ok)
        qWarning() << name << "return 0";
    return long(count);
}

qint64 database::countOf(const QString &statement, const QVariantList &values, bool *ok)
{
    qint64 count = 0;
    bool found = false;
    if (prepareAndExec(statement, values) && query->next()) {
        count = truncatedInt64(query->value(0));
        found = true;
    }
    query->finish();
    if (ok)
        *ok = found;
    return count;
}

// --- generic operations ------------------------------------------------------

int database::add(const QString &table, const QMap<QString, QString> &values)
{
    if (!opened)
        return -1;
    if (values.isEmpty())
        return refused("add", table, "no values");
    if (!namesAllowed(table, values.keys()))
        return refused("add", table, "a table or column outside the task database");
    QStringList marks;
    QVariantList bound;
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        marks << QStringLiteral("?");
        bound << it.value();
    }
    const QString sql = QStringLiteral("insert into ") + table + QLatin1Char('(') + values.keys().join(QStringLiteral(", "))
        + QLatin1Char(')') + QStringLiteral(" values(") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    qDebug().noquote() << sql;
    return execStatement(sql, bound);
}

int database::update(const QString &table, const QMap<QString, QString> &where, const QMap<QString, QString> &set)
{
    if (!opened)
        return -1;
    if (where.isEmpty() || set.isEmpty())
        return refused("update", table, "no condition or no new value");
    if (!namesAllowed(table, where.keys() + set.keys()))
        return refused("update", table, "a table or column outside the task database");
    QStringList assignments;
    QVariantList bound;
    for (auto it = set.constBegin(); it != set.constEnd(); ++it) {
        assignments << it.key() + QStringLiteral("=?");
        bound << it.value();
    }
    const QString sql = QStringLiteral("update ") + table + QStringLiteral(" set ") + assignments.join(QStringLiteral(", "))
        + QStringLiteral(" where ") + conditions(where, &bound);
    qDebug().noquote() << sql;
    return execStatement(sql, bound);
}

int database::del(const QString &table, const QMap<QString, QString> &where)
{
    if (!opened)
        return -1;
    if (!namesAllowed(table, where.keys()))
        return refused("del", table, "a table or column outside the task database");
    QVariantList bound;
    QString sql = QStringLiteral("delete from ") + table;
    if (!where.isEmpty())
        sql += QStringLiteral(" where ") + conditions(where, &bound);
    qDebug().noquote() << sql;
    return execStatement(sql, bound);
}

int database::select(const QString &table, const QList<QString> &columns, QList<QSqlRecord> *rows)
{
    if (!opened)
        return -1;
    if (!rows || columns.isEmpty()) {
        refused("select", table, "no columns");
        return 1;
    }
    if (!namesAllowed(table, columns, true)) {
        refused("select", table, "a table or column outside the task database");
        return 1;
    }
    const QString sql = QStringLiteral("select ") + QStringList(columns).join(QLatin1Char(',')) + QStringLiteral(" from ") + table;
    if (!prepareAndExec(sql, {})) {
        query->finish();
        return 1;
    }
    while (query->next())
        rows->append(query->record());
    query->finish();
    return 0;
}

int database::select(const QString &table, const QList<QString> &columns, const QMap<QString, QString> &where, QSqlRecord *row)
{
    if (!opened)
        return 1;
    if (!row || columns.isEmpty() || where.isEmpty()) {
        refused("select", table, "no columns or no condition");
        return 1;
    }
    if (!namesAllowed(table, QStringList(columns) + where.keys(), true)) {
        refused("select", table, "a table or column outside the task database");
        return 1;
    }
    QVariantList bound;
    const QString sql = QStringLiteral("select ") + QStringList(columns).join(QLatin1Char(',')) + QStringLiteral(" from ")
        + table + QStringLiteral(" where ") + conditions(where, &bound);
    qDebug().noquote() << sql;
    if (!prepareAndExec(sql, bound)) {
        query->finish();
        return 1;
    }
    if (query->next())
        *row = query->record();
    query->finish();
    return 0;
}

QString database::getStrValueByKey(const QString &table, const QString &tenantId, const QString &userId, const QString &column)
{
    if (!opened)
        return QString();
    if (!namesAllowed(table, {column, QStringLiteral("TENANTID"), QStringLiteral("USERID")})) {
        refused("getStrValueByKey", table, "a table or column outside the task database");
        return QString();
    }
    const QString sql = QStringLiteral("select ") + column + QStringLiteral(" from ") + table
        + QStringLiteral(" where TENANTID=? and USERID=?");
    qDebug().noquote() << "getStrValueByKey sql:" << sql;
    QString value;
    if (prepareAndExec(sql, {tenantId, userId}) && query->next())
        value = query->value(0).toString();
    query->finish();
    return value;
}

int database::queryRecordCountByCondition(const QString &table, const QMap<QString, QString> &where)
{
    if (!opened)
        return -1;
    if (where.isEmpty())
        return refused("count", table, "no condition");
    if (!namesAllowed(table, where.keys()))
        return refused("count", table, "a table or column outside the task database");
    QVariantList bound;
    const QString sql = QStringLiteral("select count(*) from ") + table + QStringLiteral(" where ") + conditions(where, &bound);
    qDebug().noquote() << "queryRowRecordIsExists sql:" << sql;
    return int(countOf(sql, bound));
}

// --- download tasks ------------------------------------------------------------
//
// The statements that find a user's rows by task id write the owner terms as
// "+TENANTID=?" and "+USERID=?". Without statistics SQLite prefers the index
// on (TENANTID, USERID, STATUS), which matches two terms, over the one on
// TASKID, and then walks every row of the user for each task: a progress flush
// of twelve tasks over ten thousand rows took milliseconds per row. The unary
// plus keeps the owner terms out of index selection (the values still compare
// as text), so the TASKID index finds the few rows and the owner check filters
// them.

int database::addDownloadTask(const DOWNLOAD_TASK &task)
{
    if (!opened)
        return -1;
    const QString sql = QStringLiteral(
        "insert into TSK_DOWNLOAD(ID,TENANTID,USERID,TASKID,STATUS,DOWNLOADSTATUS,FILESIZE,PROGRESS,RESOURCEID,FAVID,"
        "CREATED,FINISHED,ERRORINFO,REQUESTID,TASKFILEINFO,NAME,FOLDERRESID,DOWNPART,DOWNLOADPATH,LOW_PATH,HI_PATH,"
        "FOLDERPATH,TOTALCOUNT) values(:ID,:TENANTID,:USERID,:TASKID,:STATUS,:DOWNLOADSTATUS,:FILESIZE,:PROGRESS,"
        ":RESOURCEID,:FAVID,:CREATED,:FINISHED,:ERRORINFO,:REQUESTID,:TASKFILEINFO,:NAME,:FOLDERRESID,:DOWNPART,"
        ":DOWNLOADPATH,:LOW_PATH,:HI_PATH,:FOLDERPATH,:TOTALCOUNT)");
    qDebug().noquote() << sql;
    const WriteScope scope(writing);
    if (!query->prepare(sql))
        return failed(sql, query->lastError());
    query->bindValue(QStringLiteral(":ID"), task.id);
    query->bindValue(QStringLiteral(":TENANTID"), task.tenantId);
    query->bindValue(QStringLiteral(":USERID"), task.userId);
    query->bindValue(QStringLiteral(":TASKID"), task.taskId);
    query->bindValue(QStringLiteral(":STATUS"), int(task.status));
    query->bindValue(QStringLiteral(":DOWNLOADSTATUS"), task.downloadStatus);
    query->bindValue(QStringLiteral(":FILESIZE"), task.fileSize);
    query->bindValue(QStringLiteral(":PROGRESS"), qint64(task.progress));
    query->bindValue(QStringLiteral(":RESOURCEID"), task.resourceId);
    query->bindValue(QStringLiteral(":FAVID"), task.favId);
    query->bindValue(QStringLiteral(":CREATED"), task.created);
    query->bindValue(QStringLiteral(":FINISHED"), task.finished);
    query->bindValue(QStringLiteral(":ERRORINFO"), task.errorInfo.load());
    query->bindValue(QStringLiteral(":REQUESTID"), task.requestId);
    query->bindValue(QStringLiteral(":TASKFILEINFO"), task.taskFileInfo);
    query->bindValue(QStringLiteral(":NAME"), task.name);
    query->bindValue(QStringLiteral(":FOLDERRESID"), task.folderResId);
    query->bindValue(QStringLiteral(":DOWNPART"), task.downPart);
    query->bindValue(QStringLiteral(":DOWNLOADPATH"), task.downloadPath);
    query->bindValue(QStringLiteral(":LOW_PATH"), task.lowPath);
    query->bindValue(QStringLiteral(":HI_PATH"), task.hiPath);
    query->bindValue(QStringLiteral(":FOLDERPATH"), task.folderPath);
    query->bindValue(QStringLiteral(":TOTALCOUNT"), task.totalCount);
    TaskDbWriteFaults::noteWriteOperation();
    const bool ok = query->exec() || failed(sql, query->lastError());
    query->finish();
    if (ok)
        noteWriteTaken();
    return ok ? 1 : 0;
}

bool database::addDownloadTaskBatch(const QVariantList &ids, const QVariantList &tenantIds, const QVariantList &userIds,
                                    const QVariantList &taskIds, const QVariantList &names,
                                    const QVariantList &folderResIds, const QVariantList &statuses,
                                    const QVariantList &createds)
{
    if (!opened)
        return false;
    const QString sql = downloadBatchInsert();
    qDebug().noquote() << sql;
    const bool ok = runBatch(sql, {ids, tenantIds, userIds, taskIds, names, folderResIds, statuses, createds});
    qDebug().noquote() << "addDownloadTaskBatch result:" << (ok ? "true" : "false");
    return ok;
}

bool database::replaceDownloadTaskBatch(const QString &tenantId, const QString &userId, const QVariantList &ids,
                                        const QVariantList &taskIds, const QVariantList &names,
                                        const QVariantList &folderResIds, const QVariantList &statuses,
                                        const QVariantList &createds)
{
    if (!opened || !ownerGiven(tenantId, userId))
        return false;
    const BatchStatement removal{
        QStringLiteral("delete from TSK_DOWNLOAD where TASKID=? and STATUS=5 and +TENANTID=? and +USERID=?"),
        {taskIds, repeated(tenantId, taskIds.size()), repeated(userId, taskIds.size())}};
    const QString sql = downloadBatchInsert();
    qDebug().noquote() << removal.statement << "then" << sql;
    const int rows = ids.size();
    const bool ok = runBatch(sql, {ids, repeated(tenantId, rows), repeated(userId, rows), taskIds, names, folderResIds,
                                   statuses, createds},
                             nullptr, nullptr, &removal);
    qDebug().noquote() << "replaceDownloadTaskBatch result:" << (ok ? "true" : "false");
    return ok;
}

bool database::updateDownloadTaskBatch(const QString &tenantId, const QString &userId, const QVariantList &taskIds,
                                       const QVariantList &statuses, const QVariantList &downloadStatuses,
                                       const QVariantList &errorInfos, const QVariantList &progresses,
                                       const QVariantList &finisheds)
{
    if (!opened || !ownerGiven(tenantId, userId))
        return false;
    const QString sql = QStringLiteral("update TSK_DOWNLOAD set STATUS=?,DOWNLOADSTATUS=?,ERRORINFO=?,PROGRESS=?,"
                                       "FINISHED=? where TASKID=? and +TENANTID=? and +USERID=?");
    qDebug().noquote() << sql;
    const int rows = taskIds.size();
    const bool ok = runBatch(sql, {statuses, downloadStatuses, errorInfos, progresses, finisheds, taskIds,
                                   repeated(tenantId, rows), repeated(userId, rows)});
    qDebug().noquote() << "updateDownloadTaskBatch result:" << (ok ? "true" : "false");
    return ok;
}

QVector<RowWrite> database::updateDownloadTaskRows(const QString &tenantId, const QString &userId,
                                                  const QVariantList &taskIds, const QVariantList &statuses,
                                                  const QVariantList &downloadStatuses, const QVariantList &errorInfos,
                                                  const QVariantList &progresses, const QVariantList &finisheds)
{
    QVector<RowWrite> outcome(taskIds.size(), RowWrite::FileRefused);
    if (!opened || !ownerGiven(tenantId, userId))
        return outcome;
    const QString sql = QStringLiteral("update TSK_DOWNLOAD set STATUS=?,DOWNLOADSTATUS=?,ERRORINFO=?,PROGRESS=?,"
                                       "FINISHED=? where TASKID=? and +TENANTID=? and +USERID=?");
    qDebug().noquote() << sql << "(row by row)";
    const int rows = taskIds.size();
    QVector<bool> written;
    const bool ok = runBatch(sql, {statuses, downloadStatuses, errorInfos, progresses, finisheds, taskIds,
                                   repeated(tenantId, rows), repeated(userId, rows)},
                             &written, nullptr, nullptr, &outcome);
    const bool even = statuses.size() == rows && downloadStatuses.size() == rows && errorInfos.size() == rows
        && progresses.size() == rows && finisheds.size() == rows;
    if (ok || !even || rows < 2 || written.contains(true) || !outcome.contains(RowWrite::RefusedForItself))
        return outcome;
    // A row refused for itself made SQLite undo the transaction as a whole
    // (a trigger's RAISE(ROLLBACK)): each other row is tried again alone, so
    // that one row's refusal never keeps the others from their rows. A file
    // that refuses writes refuses every row for the file, and nothing is
    // tried twice.
    qDebug().noquote() << "updateDownloadTaskRows: the other rows are tried again one by one";
    for (int row = 0; row < rows; ++row) {
        if (outcome.at(row) == RowWrite::RefusedForItself)
            continue;
        QVector<bool> one;
        QVector<RowWrite> oneOutcome;
        runBatch(sql, {QVariantList{statuses.at(row)}, QVariantList{downloadStatuses.at(row)},
                       QVariantList{errorInfos.at(row)}, QVariantList{progresses.at(row)},
                       QVariantList{finisheds.at(row)}, QVariantList{taskIds.at(row)}, QVariantList{tenantId},
                       QVariantList{userId}},
                 &one, nullptr, nullptr, &oneOutcome);
        outcome[row] = oneOutcome.value(0, RowWrite::FileRefused);
    }
    return outcome;
}

int database::queueDownloadTask(const QString &tenantId, const QString &userId, const QString &taskId, bool *queued)
{
    if (queued)
        *queued = false;
    if (!opened)
        return -1;
    const QString sql = QStringLiteral("update TSK_DOWNLOAD set STATUS=0 where TASKID=? and +TENANTID=? and +USERID=? "
                                       "and STATUS in (0,1,2,4)");
    qDebug().noquote() << sql;
    int changed = 0;
    const int ret = execStatement(sql, {taskId, tenantId, userId}, &changed);
    if (queued)
        *queued = ret == 1 && changed > 0;
    return ret;
}

DOWNLOAD_TASK *database::createDownLoadTaskByTaskId(const QString &tenantId, const QString &userId, const QString &taskId)
{
    if (!opened || !ownerGiven(tenantId, userId))
        return nullptr;
    // A task id downloaded again after all its rows finished has a new row
    // beside the finished ones: the unfinished row is the task, newest first.
    const QString sql = QStringLiteral("select * from TSK_DOWNLOAD where TASKID=? and +TENANTID=? and +USERID=? "
                                       "order by (STATUS=5) asc,CREATED desc");
    qDebug().noquote() << sql;
    return newFromFirstRow<DOWNLOAD_TASK>(sql, {taskId, tenantId, userId}, fillDownloadFull);
}

QList<DOWNLOAD_TASK> database::loadDownloadTaskByStatus(const QString &tenantId, const QString &userId,
                                                        const QString &statuses)
{
    QVariantList values;
    if (!opened || !ownerGiven(tenantId, userId) || !statusesParsed(statuses, &values))
        return {};
    QString sql = QStringLiteral("select * from TSK_DOWNLOAD where STATUS in (") + placeholders(values.size())
        + QStringLiteral(") AND TENANTID=? AND USERID=?");
    if (statuses == QLatin1String("5"))
        sql += QStringLiteral(" order by FINISHED desc");
    else
        sql += QStringLiteral(" order by status desc,CREATED desc limit 0,") + QString::number(kListLimit);
    values << tenantId << userId;
    qDebug().noquote() << sql;
    return mapRows<DOWNLOAD_TASK>(sql, values, QStringLiteral("exec "), fillDownloadList);
}

QList<DOWNLOAD_TASK> database::loadDownloadTasksWithFileInfo(const QString &tenantId, const QString &userId)
{
    if (!opened || !ownerGiven(tenantId, userId))
        return {};
    const QString sql = QStringLiteral("select * from TSK_DOWNLOAD where TENANTID=? AND USERID=? "
                                       "and TASKFILEINFO is not null and TASKFILEINFO<>''");
    qDebug().noquote() << sql;
    return mapRows<DOWNLOAD_TASK>(sql, {tenantId, userId}, QStringLiteral("loadDownloadTasksWithFileInfo exec "),
                                  fillDownloadFull);
}

QList<QString> database::loadWaitMaxDownloadTskIds(const QString &tenantId, const QString &userId)
{
    if (!opened || !ownerGiven(tenantId, userId))
        return {};
    // Tasks whose file information has arrived can start at once and come
    // first; then the user's priority raises, then small before large, then
    // old before new. (Ordering by the file-information text itself would let
    // the JSON decide and make priority, size and age meaningless.)
    const QString sql = QStringLiteral(
        "select TASKID from TSK_DOWNLOAD where status in(0) and TENANTID=? and USERID=? "
        "order by (TASKFILEINFO is null or TASKFILEINFO='') asc,PRIORITY desc,FILESIZE asc,CREATED asc limit 0,?");
    qDebug().noquote() << sql;
    return textColumn(sql, {tenantId, userId, clampedTaskCount(launcher::maxDownloadTaskCount)}, QStringLiteral("exec "));
}

// The list's placeholders and values after the owner's.
static QString exceptClause(const char *column, const QStringList &except, QVariantList *values)
{
    if (except.isEmpty())
        return QString();
    QStringList marks;
    for (const QString &id : except) {
        marks << QStringLiteral("?");
        *values << id;
    }
    return QStringLiteral(" and %1 not in (%2)").arg(QLatin1String(column), marks.join(QLatin1Char(',')));
}

QList<QString> database::loadWaitMaxDownloadTskIdsExcept(const QString &tenantId, const QString &userId,
                                                         const QStringList &exceptTaskIds)
{
    if (!opened || !ownerGiven(tenantId, userId))
        return {};
    QVariantList values{tenantId, userId};
    const QString except = exceptClause("TASKID", exceptTaskIds, &values);
    values << clampedTaskCount(launcher::maxDownloadTaskCount);
    const QString sql = QStringLiteral("select TASKID from TSK_DOWNLOAD where status in(0) and TENANTID=? and USERID=?")
        + except
        + QStringLiteral(" order by (TASKFILEINFO is null or TASKFILEINFO='') asc,PRIORITY desc,FILESIZE asc,"
                         "CREATED asc limit 0,?");
    qDebug().noquote() << sql;
    return textColumn(sql, values, QStringLiteral("loadWaitMaxDownloadTskIdsExcept exec "));
}

QStringList database::loadNeedDownFileInfoTaskIds(const QString &tenantId, const QString &userId)
{
    if (!opened || !ownerGiven(tenantId, userId))
        return {};
    const QString sql = QStringLiteral(
        "select TASKID from TSK_DOWNLOAD where STATUS in (0,1) and TENANTID=? and USERID=? "
        "and (TASKFILEINFO is null OR TASKFILEINFO='') order by PRIORITY desc,CREATED desc");
    qDebug().noquote() << sql;
    return textColumn(sql, {tenantId, userId}, QStringLiteral("loadNeedDownFileInfoTaskIds exec "));
}

QList<QString> database::loadDownloadTaskIdsByStatus(const QString &tenantId, const QString &userId,
                                                     const QString &statuses)
{
    QVariantList values;
    if (!opened || !ownerGiven(tenantId, userId) || !statusesParsed(statuses, &values))
        return {};
    const QString sql = QStringLiteral("select TASKID from TSK_DOWNLOAD where STATUS in (") + placeholders(values.size())
        + QStringLiteral(") and TENANTID=? and USERID=? order by CREATED desc");
    values << tenantId << userId;
    qDebug().noquote() << sql;
    return textColumn(sql, values, QStringLiteral("loadDownloadTaskIdsByStatus exec "));
}

QList<QString> database::loadAllErrorDownloadTskIds(const QString &tenantId, const QString &userId)
{
    if (!opened || !ownerGiven(tenantId, userId))
        return {};
    const QString sql = QStringLiteral(
        "select TASKID from TSK_DOWNLOAD where status in(4) and TENANTID=? and USERID=? order by CREATED asc");
    qDebug().noquote() << sql;
    return textColumn(sql, {tenantId, userId}, QStringLiteral("loadAllErrorDownloadTskIds exec "));
}

QStringList database::getWaittingDownloadTaskIds(const QString &tenantId, const QString &userId)
{
    if (!opened || !ownerGiven(tenantId, userId))
        return {};
    const QString sql = QStringLiteral(
        "select TASKID from TSK_DOWNLOAD where STATUS=7 and TENANTID=? and USERID=? order by CREATED asc");
    qDebug().noquote() << "getWaittingDownloadTaskIds sql:" << sql;
    return textColumn(sql, {tenantId, userId}, QStringLiteral("getWaittingDownloadTaskIds exec "));
}

QString database::loadUnfinishedDownloadTaskIdByResIdAndName(const QString &tenantId, const QString &userId,
                                                             const QString &resourceId, const QString &name, bool isHi,
                                                             const QString &folderResId, const QString &downloadPath,
                                                             const QString &folderPath)
{
    if (!opened || !ownerGiven(tenantId, userId))
        return QString();
    // A single file's row may hold no folder id or an empty one, as its
    // caller passed it; both mean "no folder download".
    const QString sql = QStringLiteral("select TASKID, DOWNLOADPATH from TSK_DOWNLOAD where ID=TASKID and STATUS!=5 "
                                       "and RESOURCEID=? and NAME=? and ")
        + (isHi ? QStringLiteral("HI_PATH!=''") : QStringLiteral("LOW_PATH!=''"))
        + QStringLiteral(" and ifnull(FOLDERRESID,'')=ifnull(?,'') and ifnull(FOLDERPATH,'')=ifnull(?,'')"
                         " and TENANTID=? and USERID=? order by CREATED desc");
    const QList<QPair<QString, QString>> rows =
        mapRows<QPair<QString, QString>>(sql, {resourceId, name, folderResId, folderPath, tenantId, userId},
                                         QStringLiteral("exec "), [](QPair<QString, QString> &row, const QSqlQuery &q) {
                                             row = {q.value(0).toString(), q.value(1).toString()};
                                         });
    // The directory is compared as a place, not as text: the folder chooser
    // and the stored setting spell one folder differently (a trailing
    // separator, "/." or the platform's separators), and the target claims
    // already treat names that differ only in case or composition as one.
    const auto place = [](const QString &path) {
        return path.isEmpty() ? QString()
                              : QDir::cleanPath(QDir::fromNativeSeparators(path))
                                    .normalized(QString::NormalizationForm_C)
                                    .toCaseFolded();
    };
    const QString asked = place(downloadPath);
    for (const auto &row : rows) {
        if (place(row.second) == asked)
            return row.first;
    }
    return QString();
}

int database::getFinishedDownLoadTaskCountByFolderId(const QString &tenantId, const QString &userId,
                                                     const QString &folderResId)
{
    if (!opened || !ownerGiven(tenantId, userId))
        return 0;
    const QString sql = QStringLiteral(
        "select count(*) from TSK_DOWNLOAD where STATUS=5 AND FOLDERRESID=? AND TENANTID=? AND USERID=?");
    qDebug().noquote() << "getFinishedDownLoadTaskCountByFolderId sql:" << sql;
    return int(countOf(sql, {folderResId, tenantId, userId}));
}

int database::getNotFinishedDownLoadTaskCountByTaskId(const QString &tenantId, const QString &userId,
                                                      const QString &taskId)
{
    if (!opened || !ownerGiven(tenantId, userId))
        return 0;
    const QString sql = QStringLiteral(
        "select count(*) from TSK_DOWNLOAD where STATUS!=5 AND TASKID=? AND +TENANTID=? AND +USERID=?");
    qDebug().noquote() << "getDownLoadTaskCountByTaskId sql:" << sql;
    return int(countOf(sql, {taskId, tenantId, userId}));
}

long database::loadDownloadTaskTotalCountByStatus(const QString &tenantId, const QString &userId,
                                                  const QString &statuses)
{
    QVariantList values;
    if (!opened || !ownerGiven(tenantId, userId) || !statusesParsed(statuses, &values))
        return 0;
    const QString sql = QStringLiteral("select count(ID) count from TSK_DOWNLOAD where STATUS in (")
        + placeholders(values.size()) + QStringLiteral(") and tenantId=? and USERID=?");
    values << tenantId << userId;
    return statusTotal("loadDownloadTaskTotalCountByStatus", sql, values);
}

QList<DOWNLOAD_TASK> database::loadDownloadTaskForDragList(const QString &tenantId, const QString &userId,
                                                           const QString &statuses)
{
    QVariantList values;
    if (!opened || !ownerGiven(tenantId, userId) || !statusesParsed(statuses, &values))
        return {};
    const QString sql = QStringLiteral("select ID,NAME,FILESIZE,STATUS,PROGRESS,ERRORINFO from TSK_DOWNLOAD where STATUS in (")
        + placeholders(values.size()) + QStringLiteral(") and TENANTID=? and USERID=? and ID=TASKID order by CREATED desc");
    values << tenantId << userId;
    qDebug().noquote() << sql;
    return mapRows<DOWNLOAD_TASK>(sql, values, QStringLiteral("exec "), [](DOWNLOAD_TASK &task, const QSqlQuery &q) {
        task.id = q.value(0).toString();
        task.name = q.value(1).toString();
        task.fileSize = q.value(2).toLongLong();
        task.status = q.value(3).toInt();
        task.progress = q.value(4).toLongLong();
        task.errorInfo = q.value(5).toString();
    });
}

int database::batchUpdateDownStaskToWaitByStatus(const QString &tenantId, const QString &userId,
                                                 const QString &statuses)
{
    QVariantList values;
    if (!opened || !ownerGiven(tenantId, userId) || !statusesParsed(statuses, &values))
        return 0;
    const QString sql = QStringLiteral("update TSK_DOWNLOAD set status=0 where STATUS in (") + placeholders(values.size())
        + QStringLiteral(") AND TENANTID=? AND USERID=?");
    values << tenantId << userId;
    qDebug().noquote() << sql;
    return execStatement(sql, values);
}

int database::updateDownloadTaskPriority(const QString &tenantId, const QString &userId, const QString &taskId)
{
    if (!opened)
        return -1;
    if (!ownerGiven(tenantId, userId))
        return 0;
    return execStatement(
        QStringLiteral("update TSK_DOWNLOAD set PRIORITY=PRIORITY+1 where TASKID=? and +TENANTID=? and +USERID=?"),
        {taskId, tenantId, userId});
}

int database::deleteDownloadTaskListByStatus(const QString &tenantId, const QString &userId, const QString &statuses)
{
    if (!opened)
        return -1;
    QVariantList values;
    if (!ownerGiven(tenantId, userId) || !statusesParsed(statuses, &values))
        return 0;
    const QString sql = QStringLiteral("delete from TSK_DOWNLOAD where STATUS in (") + placeholders(values.size())
        + QStringLiteral(") and TENANTID=? and USERID=?");
    values << tenantId << userId;
    qDebug().noquote() << sql;
    return execStatement(sql, values);
}

int database::deleteDownLoadTaskByTaskId(const QString &tenantId, const QString &userId, const QString &taskId)
{
    if (!opened)
        return -1;
    if (!ownerGiven(tenantId, userId))
        return 0;
    const QString sql = QStringLiteral("delete from TSK_DOWNLOAD where TASKID=? and +TENANTID=? and +USERID=?");
    qDebug().noquote() << sql;
    return execStatement(sql, {taskId, tenantId, userId});
}

// --- upload tasks ----------------------------------------------------------------
//
// The statements that find rows by a list of ids ("ID in (?, …)") write the
// owner terms as "+TENANTID=?" and "+CREATEUSERID=?", for the reason given
// at the download tasks: otherwise SQLite walks every row of the user through
// the index on (TENANTID, CREATEUSERID, STATUS) for each list, and an import
// of ten thousand files read its own pages back in quadratic time.

bool database::addUploadTaskBatch(
    const QVariantList &ids, const QVariantList &types, const QVariantList &scpInIds, const QVariantList &paths,
    const QVariantList &isVASeparates, const QVariantList &parentIds, const QVariantList &resourceIds,
    const QVariantList &resourceNames, const QVariantList &ccids, const QVariantList &batchIds,
    const QVariantList &statuses, const QVariantList &fileNames, const QVariantList &filePaths,
    const QVariantList &fileSizes, const QVariantList &uploadedSizes, const QVariantList &tags,
    const QVariantList &metadataInfos, const QVariantList &taskInfos, const QVariantList &extensionInfos,
    const QVariantList &createds, const QVariantList &domainTypes, const QVariantList &targetFolderIds,
    const QVariantList &tenantIds, const QVariantList &createUserIds, const QVariantList &chunkSizes,
    const QVariantList &lastModifieds, const QVariantList &relativeFolders, const QVariantList &sources,
    const QVariantList &domainIds, const QVariantList &fileNameRules)
{
    if (!opened)
        return false;
    const QString sql = QStringLiteral(
        "insert into TSK_UPLOAD(ID,TYPE,SCPINID,PATH,ISVASEPARATE,PARENTID,RESOURCEID,RESOURCENAME,CCID,BATCHID,STATUS,"
        "FILENAME,FILEPATH,FILESIZE,UPLOADEDSIZE,TAGS,METADATAINFO,TASKINFO,EXTENSIONINFO,CREATED,DOMAINTYPE,"
        "TARGETFOLDERID,TENANTID,CREATEUSERID,CHUNKSIZE,LASTMODIFIED,RELATIVEFOLDER,SOURCE,DOMAINID,FILENAMERULE)"
        "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    qDebug().noquote() << sql;
    // A top-level task has the empty text as its parent, never NULL: the
    // queries that keep to top-level rows test PARENTID=''.
    QVariantList parents = parentIds;
    for (QVariant &parent : parents) {
        if (parent.isNull())
            parent = QString(QLatin1String(""));
    }
    const bool ok = runBatch(sql, {ids, types, scpInIds, paths, isVASeparates, parents, resourceIds, resourceNames,
                                   ccids, batchIds, statuses, fileNames, filePaths, fileSizes, uploadedSizes, tags,
                                   metadataInfos, taskInfos, extensionInfos, createds, domainTypes, targetFolderIds,
                                   tenantIds, createUserIds, chunkSizes, lastModifieds, relativeFolders, sources,
                                   domainIds, fileNameRules});
    qDebug().noquote() << "addUploadTaskBatch result:" << (ok ? "true" : "false");
    return ok;
}

int database::addUploadTask(const UPLOAD_TASK &task)
{
    if (!opened)
        return -1;
    static const QStringList columns = {
        QStringLiteral("ID"), QStringLiteral("TYPE"), QStringLiteral("SCPINID"), QStringLiteral("PATH"),
        QStringLiteral("ISVASEPARATE"), QStringLiteral("PARENTID"), QStringLiteral("RESOURCEID"),
        QStringLiteral("RESOURCENAME"), QStringLiteral("CCID"), QStringLiteral("BATCHID"), QStringLiteral("STATUS"),
        QStringLiteral("FILENAME"), QStringLiteral("FILEPATH"), QStringLiteral("DESTFILEPATH"), QStringLiteral("FILESIZE"),
        QStringLiteral("UPLOADEDSIZE"), QStringLiteral("TAGS"), QStringLiteral("METADATAINFO"), QStringLiteral("TASKINFO"),
        QStringLiteral("EXTENSIONINFO"), QStringLiteral("CREATED"), QStringLiteral("FINISHED"),
        QStringLiteral("DOMAINTYPE"), QStringLiteral("TARGETFOLDERID"), QStringLiteral("TENANTID"),
        QStringLiteral("CREATEUSERID"), QStringLiteral("CHUNKSIZE"), QStringLiteral("LASTMODIFIED"),
        QStringLiteral("RELATIVEFOLDER"), QStringLiteral("SOURCE"), QStringLiteral("DOMAINID"),
        QStringLiteral("FILENAMERULE")};
    QStringList marks;
    for (const QString &column : columns)
        marks << QLatin1Char(':') + column;
    const QString sql = QStringLiteral("insert into TSK_UPLOAD(") + columns.join(QLatin1Char(','))
        + QStringLiteral(") values(") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    qDebug().noquote() << sql;
    const WriteScope scope(writing);
    if (!query->prepare(sql))
        return failed(sql, query->lastError());
    const QVariantList values = {
        task.id, task.type, task.scpInId, task.path, task.isVASeparate ? 1 : 0,
        task.parentId.isNull() ? QString(QLatin1String("")) : task.parentId, task.resourceId, task.resourceName,
        task.ccid, task.batchId, int(task.status), task.fileName, task.filePath, task.destFilePath.load(),
        qint64(task.fileSize), qint64(task.uploadedSize), task.tags, task.metadataInfo, task.taskInfo,
        task.extensionInfo, task.created, task.finished, task.domainType, task.targetFolderId, task.tenantId,
        task.createUserId, qint64(task.chunkSize), task.lastModified.load(), task.relativeFolder, task.source,
        task.domainId, task.fileNameRule};
    for (int i = 0; i < columns.size(); ++i)
        query->bindValue(marks.at(i), values.at(i));
    TaskDbWriteFaults::noteWriteOperation();
    const bool ok = query->exec() || failed(sql, query->lastError());
    query->finish();
    if (ok)
        noteWriteTaken();
    return ok ? 1 : 0;
}

UPLOAD_TASK *database::createUploadTaskById(const QString &tenantId, const QString &createUserId, const QString &id)
{
    if (!opened || !ownerGiven(tenantId, createUserId))
        return nullptr;
    const QString sql = QStringLiteral("select * from TSK_UPLOAD where ID=? and TENANTID=? and CREATEUSERID=?");
    qDebug().noquote() << sql;
    return newFromFirstRow<UPLOAD_TASK>(sql, {id, tenantId, createUserId}, uploadFiller());
}

QList<UPLOAD_TASK> database::loadUploadTaskByStatus(const QString &tenantId, const QString &createUserId,
                                                    const QString &statuses, bool topLevelOnly, const QString &source)
{
    QVariantList values;
    if (!opened || !ownerGiven(tenantId, createUserId) || !statusesParsed(statuses, &values))
        return {};
    QString sql = QStringLiteral("select * from TSK_UPLOAD where STATUS in (") + placeholders(values.size())
        + QStringLiteral(") and TENANTID=? and CREATEUSERID=? and SOURCE=?");
    values << tenantId << createUserId << source;
    if (topLevelOnly)
        sql += QStringLiteral(" and PARENTID=''");
    if (statuses == QLatin1String("6"))
        sql += QStringLiteral(" order by FINISHED desc");
    else
        sql += QStringLiteral(" order by STATUS desc,FILESIZE asc,CREATED asc limit ") + QString::number(kListLimit);
    qDebug().noquote() << "loadUploadTaskByStatus sql:" << sql;
    return mapRows<UPLOAD_TASK>(sql, values, QStringLiteral("exec "), uploadFiller());
}

QList<UPLOAD_TASK> database::loadUploadTaskByParentId(const QString &tenantId, const QString &createUserId,
                                                      const QString &parentId)
{
    if (!opened || !ownerGiven(tenantId, createUserId))
        return {};
    const QString sql = QStringLiteral(
        "select * from TSK_UPLOAD where PARENTID=? and TENANTID=? and CREATEUSERID=? order by CREATED desc");
    qDebug().noquote() << sql;
    return mapRows<UPLOAD_TASK>(sql, {parentId, tenantId, createUserId}, QStringLiteral("exec "), uploadFiller());
}

QList<QString> database::loadStopMaxUploadTskIds(const QString &tenantId, const QString &createUserId)
{
    if (!opened || !ownerGiven(tenantId, createUserId))
        return {};
    const QString sql = QStringLiteral(
        "select ID from TSK_UPLOAD where PARENTID='' and STATUS=2 and TENANTID=? and CREATEUSERID=? "
        "order by PRIORITY desc,FILESIZE asc,CREATED asc limit ?");
    qDebug().noquote() << sql;
    return textColumn(sql, {tenantId, createUserId, clampedTaskCount(launcher::maxUploadTaskCount)},
                      QStringLiteral("loadStopMaxUploadTskIds exec "));
}

QList<QString> database::loadStopMaxUploadTskIdsExcept(const QString &tenantId, const QString &createUserId,
                                                       const QStringList &exceptIds)
{
    if (!opened || !ownerGiven(tenantId, createUserId))
        return {};
    QVariantList values{tenantId, createUserId};
    const QString except = exceptClause("ID", exceptIds, &values);
    values << clampedTaskCount(launcher::maxUploadTaskCount);
    const QString sql =
        QStringLiteral("select ID from TSK_UPLOAD where PARENTID='' and STATUS=2 and TENANTID=? and CREATEUSERID=?")
        + except + QStringLiteral(" order by PRIORITY desc,FILESIZE asc,CREATED asc limit ?");
    qDebug().noquote() << sql;
    return textColumn(sql, values, QStringLiteral("loadStopMaxUploadTskIdsExcept exec "));
}

QList<QString> database::loadAllErrorUploadTskIds(const QString &tenantId, const QString &createUserId)
{
    if (!opened || !ownerGiven(tenantId, createUserId))
        return {};
    const QString sql = QStringLiteral(
        "select ID from TSK_UPLOAD where PARENTID='' and STATUS=1 and TENANTID=? and CREATEUSERID=? "
        "order by PRIORITY desc,CREATED asc,FILESIZE asc");
    qDebug().noquote() << sql;
    return textColumn(sql, {tenantId, createUserId}, QStringLiteral("loadAllErrorUploadTskIds exec "));
}

QList<QString> database::loadAllPauseAndStopUploadTskIds(const QString &tenantId, const QString &createUserId)
{
    if (!opened || !ownerGiven(tenantId, createUserId))
        return {};
    const QString sql = QStringLiteral(
        "select ID from TSK_UPLOAD where PARENTID='' and STATUS in (2,3) and TENANTID=? and CREATEUSERID=? "
        "order by PRIORITY desc,FILESIZE asc,CREATED asc");
    qDebug().noquote() << sql;
    return textColumn(sql, {tenantId, createUserId}, QStringLiteral("loadAllPauseAndStopUploadTskIds exec "));
}

QList<QString> database::loadUploadTskIdsByParentId(const QString &tenantId, const QString &createUserId,
                                                    const QString &parentId)
{
    if (!opened || !ownerGiven(tenantId, createUserId))
        return {};
    const QString sql = QStringLiteral("select ID from TSK_UPLOAD where PARENTID=? and TENANTID=? and CREATEUSERID=?");
    qDebug().noquote() << sql;
    return textColumn(sql, {parentId, tenantId, createUserId}, QStringLiteral("loadUploadTskIdsByParentId exec "));
}

QList<QString> database::loadIdsByStatus(const QString &tenantId, const QString &createUserId, const QString &status,
                                         const QString &source)
{
    QVariantList values;
    if (!opened || !ownerGiven(tenantId, createUserId) || !statusesParsed(status, &values))
        return {};
    const QString sql = QStringLiteral("select ID from TSK_UPLOAD where SOURCE=? and STATUS in (")
        + placeholders(values.size()) + QStringLiteral(") and TENANTID=? and CREATEUSERID=?");
    values.prepend(source);
    values << tenantId << createUserId;
    qDebug().noquote() << sql;
    return textColumn(sql, values, QStringLiteral("loadIdsByStatus exec "));
}

QList<QJsonObject> database::loadUploadTaskAppoinmentInfosByTaskIds(const QString &tenantId,
                                                                    const QString &createUserId, const QString &ids)
{
    QVariantList values;
    if (!opened || !ownerGiven(tenantId, createUserId) || !quotedIdsParsed(ids, &values))
        return {};
    const QString sql = QStringLiteral("select ID,FILENAME,FILESIZE from TSK_UPLOAD where ID in (")
        + placeholders(values.size()) + QStringLiteral(") and +TENANTID=? and +CREATEUSERID=?");
    values << tenantId << createUserId;
    qDebug().noquote() << sql;
    // Null prefix: a failed lookup here is not logged.
    return mapRows<QJsonObject>(sql, values, QString(), [](QJsonObject &info, const QSqlQuery &q) {
        info.insert(QStringLiteral("id"), q.value(0).toString());
        info.insert(QStringLiteral("fileName"), q.value(1).toString());
        info.insert(QStringLiteral("fileSize"), double(q.value(2).toLongLong()));
    });
}

long database::loadUploadTaskTotalCountByStatus(const QString &tenantId, const QString &createUserId,
                                                const QString &statuses)
{
    QVariantList values;
    if (!opened || !ownerGiven(tenantId, createUserId) || !statusesParsed(statuses, &values))
        return 0;
    const QString sql = QStringLiteral("select count(ID) count from TSK_UPLOAD where PARENTID='' and STATUS in (")
        + placeholders(values.size()) + QStringLiteral(") and TENANTID=? and CREATEUSERID=?");
    values << tenantId << createUserId;
    return statusTotal("loadUploadTaskTotalCountByStatus", sql, values);
}

long database::loadUploadTaskTotalCountByStatus(const QString &tenantId, const QString &createUserId,
                                                const QString &statuses, const QStringList &sources)
{
    QVariantList values;
    if (!opened || !ownerGiven(tenantId, createUserId) || !statusesParsed(statuses, &values) || sources.isEmpty())
        return 0;
    const QString sql = QStringLiteral("select count(ID) count from TSK_UPLOAD where PARENTID='' and STATUS in (")
        + placeholders(values.size()) + QStringLiteral(") and TENANTID=? and CREATEUSERID=? and SOURCE in (")
        + placeholders(sources.size()) + QStringLiteral(")");
    values << tenantId << createUserId;
    for (const QString &source : sources)
        values << source;
    return statusTotal("loadUploadTaskTotalCountByStatus", sql, values);
}

int database::batchUpdateUploadStaskToStopByStatus(const QString &tenantId, const QString &createUserId,
                                                   const QString &statuses)
{
    if (!opened)
        return -1;
    QVariantList values;
    if (!ownerGiven(tenantId, createUserId) || !statusesParsed(statuses, &values))
        return 0;
    const QString sql = QStringLiteral("update TSK_UPLOAD set STATUS=2 where STATUS in (") + placeholders(values.size())
        + QStringLiteral(") and TENANTID=? and CREATEUSERID=?");
    values << tenantId << createUserId;
    qDebug().noquote() << sql;
    return execStatement(sql, values);
}

int database::batchUpdateUploadStaskToStopByStatus(const QString &tenantId, const QString &createUserId,
                                                   const QString &statuses, const QStringList &exceptIds)
{
    if (!opened)
        return -1;
    QVariantList values;
    if (!ownerGiven(tenantId, createUserId) || !statusesParsed(statuses, &values))
        return 0;
    QString sql = QStringLiteral("update TSK_UPLOAD set STATUS=2 where STATUS in (") + placeholders(values.size())
        + QStringLiteral(") and TENANTID=? and CREATEUSERID=?");
    values << tenantId << createUserId;
    sql += exceptClause("ID", exceptIds, &values);
    if (!exceptIds.isEmpty()) {
        // A child of a task in play is in play with it.
        QStringList marks;
        for (const QString &id : exceptIds) {
            marks << QStringLiteral("?");
            values << id;
        }
        sql += QStringLiteral(" and PARENTID not in (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    qDebug().noquote() << sql;
    return execStatement(sql, values);
}

int database::batchUpdateUploadTaskErrorDescToDb(const QString &tenantId, const QString &createUserId,
                                                 const QStringList &ids, const QString &errorDesc)
{
    if (!opened)
        return -1;
    if (!ownerGiven(tenantId, createUserId))
        return 0;
    if (ids.isEmpty())
        return 1; // nothing to mark; "in ()" is no statement
    QVariantList values;
    values << errorDesc;
    for (const QString &id : ids)
        values << id;
    values << tenantId << createUserId;
    const QString sql = QStringLiteral("update TSK_UPLOAD set STATUS=1,ERRORDESC=? where ID in (")
        + placeholders(ids.size()) + QStringLiteral(") and +TENANTID=? and +CREATEUSERID=?");
    qDebug().noquote() << sql;
    return execStatement(sql, values);
}

QStringList database::updateUploadTaskDestinations(const QString &tenantId, const QString &createUserId,
                                                   const QStringList &ids, int isOss, int storageType,
                                                   const QString &destFilePath, const QString &destUncPath,
                                                   const QString &destRelativePath, QStringList *taken)
{
    return updateUploadTaskDestinations(tenantId, createUserId,
                                        {UploadDestination{ids, isOss, storageType, destFilePath, destUncPath,
                                                           destRelativePath}},
                                        taken);
}

QStringList database::updateUploadTaskDestinations(const QString &tenantId, const QString &createUserId,
                                                   const QList<UploadDestination> &destinations, QStringList *taken)
{
    if (taken)
        taken->clear();
    QStringList all;
    for (const UploadDestination &d : destinations)
        all << d.ids;
    if (!opened || !ownerGiven(tenantId, createUserId))
        return all;
    // Only a row that still waits for its destination takes it: a late or a
    // second answer leaves a finished, running, paused or appointed row as it
    // is. A waiting row is in status 2, or 1 after a failed appointment, and
    // ends in status 2. Most rows are in status 2 already: they are written
    // without their status, so that the status index is left alone, and only
    // the rows that did not take the answer that way are tried in status 1.
    const QString columns = QStringLiteral("ISOSS=?,STORAGETYPE=?,DESTFILEPATH=?,DESTUNCPATH=?,DESTRELATIVEPATH=?");
    const QString waiting = QStringLiteral(" where ID=? and TENANTID=? and CREATEUSERID=? and STATUS=%1 "
                                           "and ifnull(DESTFILEPATH,'')=''");
    const QString inStatus2 = QStringLiteral("update TSK_UPLOAD set ") + columns + waiting.arg(2);
    const QString inStatus1 = QStringLiteral("update TSK_UPLOAD set STATUS=2,") + columns + waiting.arg(1);
    qDebug().noquote() << inStatus2;
    const int n = all.size();
    QVariantList isOssValues, storageTypes, filePaths, uncPaths, relativePaths, idValues;
    for (const UploadDestination &d : destinations) {
        for (const QString &id : d.ids) {
            isOssValues << d.isOss;
            storageTypes << d.storageType;
            filePaths << d.destFilePath;
            uncPaths << d.destUncPath;
            relativePaths << d.destRelativePath;
            idValues << id;
        }
    }
    QVector<bool> written;
    QVector<bool> changed;
    runBatch(inStatus2,
             {isOssValues, storageTypes, filePaths, uncPaths, relativePaths, idValues, repeated(tenantId, n),
              repeated(createUserId, n)},
             &written, &changed);
    // The rows written without a change: those in status 1, and those that no
    // longer wait.
    QVector<int> rest;
    for (int i = 0; i < n; ++i) {
        if (written.value(i) && !changed.value(i))
            rest << i;
    }
    if (!rest.isEmpty()) {
        QList<QVariantList> values;
        for (int c = 0; c < 8; ++c)
            values << QVariantList();
        for (int i : qAsConst(rest)) {
            values[0] << isOssValues.at(i);
            values[1] << storageTypes.at(i);
            values[2] << filePaths.at(i);
            values[3] << uncPaths.at(i);
            values[4] << relativePaths.at(i);
            values[5] << idValues.at(i);
            values[6] << tenantId;
            values[7] << createUserId;
        }
        qDebug().noquote() << inStatus1;
        QVector<bool> restWritten;
        QVector<bool> restChanged;
        runBatch(inStatus1, values, &restWritten, &restChanged);
        for (int k = 0; k < rest.size(); ++k) {
            written[rest.at(k)] = restWritten.value(k);
            changed[rest.at(k)] = restChanged.value(k);
        }
    }
    QStringList notWritten;
    for (int i = 0; i < n; ++i) {
        if (!written.value(i))
            notWritten << all.at(i);
        else if (taken && changed.value(i))
            *taken << all.at(i);
    }
    return notWritten;
}

QList<UPLOAD_TASK *> database::createUploadTasksByIds(const QString &tenantId, const QString &createUserId,
                                                     const QStringList &ids)
{
    if (!opened || !ownerGiven(tenantId, createUserId) || ids.isEmpty())
        return {};
    const QVariantList values = idsThenOwner(ids, tenantId, createUserId);
    const QString sql = QStringLiteral("select * from TSK_UPLOAD where ID in (") + placeholders(ids.size())
        + QStringLiteral(") and +TENANTID=? and +CREATEUSERID=?");
    qDebug().noquote() << sql;
    // Read through SQLite itself: the rows of the tasks an appointment
    // starts are read in thousands, and the driver's cached values and
    // records cost more than the rows themselves.
    return mapRowsDirect<UPLOAD_TASK *>(sql, values, QStringLiteral("exec "), [](UPLOAD_TASK *&task, DirectRow &row) {
        task = new UPLOAD_TASK;
        fillUpload(*task, [&row](const char *column) { return row.value(column); });
    });
}

QStringList database::uploadIdsAwaitingDestination(const QString &tenantId, const QString &createUserId,
                                                   const QStringList &ids)
{
    if (!opened || !ownerGiven(tenantId, createUserId) || ids.isEmpty())
        return {};
    const QVariantList values = idsThenOwner(ids, tenantId, createUserId);
    const QString sql = QStringLiteral("select ID from TSK_UPLOAD where ID in (") + placeholders(ids.size())
        + QStringLiteral(") and +TENANTID=? and +CREATEUSERID=? and STATUS in (1,2) and ifnull(DESTFILEPATH,'')=''");
    qDebug().noquote() << sql;
    const QList<QString> found = textColumn(sql, values, QStringLiteral("uploadIdsAwaitingDestination exec "));
    // In the order asked for.
    QStringList ordered;
    for (const QString &id : ids) {
        if (found.contains(id) && !ordered.contains(id))
            ordered << id;
    }
    return ordered;
}

int database::updateUploadTaskPriority(const QString &tenantId, const QString &createUserId, const QString &id)
{
    if (!opened)
        return -1;
    if (!ownerGiven(tenantId, createUserId))
        return 0;
    return execStatement(
        QStringLiteral("update TSK_UPLOAD set PRIORITY=PRIORITY+1 where ID=? and TENANTID=? and CREATEUSERID=?"),
        {id, tenantId, createUserId});
}

int database::deleteTaskListByStatus(const QString &tenantId, const QString &createUserId, const QString &statuses,
                                     const QString &source)
{
    if (!opened)
        return -1;
    QVariantList values;
    if (!ownerGiven(tenantId, createUserId) || !statusesParsed(statuses, &values))
        return 0;
    const QString sql = QStringLiteral("delete from TSK_UPLOAD where STATUS in (") + placeholders(values.size())
        + QStringLiteral(") and SOURCE=? and TENANTID=? and CREATEUSERID=?");
    values << source << tenantId << createUserId;
    qDebug().noquote() << sql;
    return execStatement(sql, values);
}

int database::deleteUploadTasks(const QString &tenantId, const QString &createUserId, const QStringList &ids)
{
    if (!opened)
        return -1;
    if (!ownerGiven(tenantId, createUserId) || ids.isEmpty())
        return 0;
    QVariantList values{tenantId, createUserId};
    for (const QString &id : ids)
        values << id;
    for (const QString &id : ids)
        values << id;
    const QString sql = QStringLiteral("delete from TSK_UPLOAD where TENANTID=? and CREATEUSERID=? and (ID in (")
        + placeholders(ids.size()) + QStringLiteral(") or PARENTID in (") + placeholders(ids.size())
        + QStringLiteral("))");
    qDebug().noquote() << sql;
    return execStatement(sql, values);
}

int database::deleteUploadTasksByStatus(const QString &tenantId, const QString &createUserId,
                                        const QString &statuses, const QString &source)
{
    if (!opened)
        return -1;
    QVariantList parsed;
    if (!ownerGiven(tenantId, createUserId) || !statusesParsed(statuses, &parsed))
        return 0;
    const QString in = placeholders(parsed.size());
    const QString sql = QStringLiteral("delete from TSK_UPLOAD where TENANTID=? and CREATEUSERID=? and ((SOURCE=? and "
                                       "STATUS in (")
        + in
        + QStringLiteral(")) or PARENTID in (select ID from TSK_UPLOAD where TENANTID=? and CREATEUSERID=? and "
                         "SOURCE=? and ifnull(PARENTID,'')='' and STATUS in (")
        + in + QStringLiteral(")))");
    QVariantList values{tenantId, createUserId, source};
    values << parsed << tenantId << createUserId << source << parsed;
    qDebug().noquote() << sql;
    return execStatement(sql, values);
}

bool database::updateUploadTaskGroup(const QString &tenantId, const QString &createUserId,
                                     const UploadRowChange &parent, const QList<UploadRowChange> &children)
{
    if (!opened || !ownerGiven(tenantId, createUserId) || parent.set.isEmpty())
        return false;
    const QString table = QStringLiteral("TSK_UPLOAD");
    // One statement per column set; values bound by row.
    const auto statementOf = [&table](const QMap<QString, QString> &set) {
        QStringList assignments;
        for (auto it = set.constBegin(); it != set.constEnd(); ++it)
            assignments << it.key() + QStringLiteral("=?");
        return QStringLiteral("update ") + table + QStringLiteral(" set ") + assignments.join(QStringLiteral(", "))
            + QStringLiteral(" where ID=? and TENANTID=? and CREATEUSERID=?");
    };
    const auto columnsOf = [&](const QList<UploadRowChange> &rows) {
        QList<QVariantList> columns;
        const QStringList keys = rows.first().set.keys();
        for (int c = 0; c < keys.size() + 3; ++c)
            columns << QVariantList();
        for (const UploadRowChange &row : rows) {
            for (int c = 0; c < keys.size(); ++c)
                columns[c] << row.set.value(keys.at(c));
            columns[keys.size()] << row.id;
            columns[keys.size() + 1] << tenantId;
            columns[keys.size() + 2] << createUserId;
        }
        return columns;
    };
    if (!namesAllowed(table, parent.set.keys()))
        return refused("updateUploadTaskGroup", table, "a column outside the task database");
    for (const UploadRowChange &child : children) {
        if (child.set.keys() != children.first().set.keys() || !namesAllowed(table, child.set.keys()))
            return refused("updateUploadTaskGroup", table, "children's changes of unequal or unknown columns");
    }
    if (children.isEmpty())
        return runBatch(statementOf(parent.set), columnsOf({parent}));
    const BatchStatement first{statementOf(parent.set), columnsOf({parent})};
    qDebug().noquote() << first.statement << "; then" << children.size() << "children";
    return runBatch(statementOf(children.first().set), columnsOf(children), nullptr, nullptr, &first);
}
