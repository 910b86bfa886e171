/*
 * Connects a data field to its TCP feed and turns the received bytes into field values. The
 * constructor opens the socket and gives it to the object. readyRead runs readLines, which cuts
 * the bytes into lines with the splitter and passes each line that MatchFieldLine accepts to the
 * value callback. A disconnect or error runs lost, which sets ReconnectAt. The player then calls
 * CheckReconnect on a timer, and that call connects again once the time has passed.
 */
#include "players/animation/FieldDataLink.h"

#include "page/fields/FieldType.h"
#include "page/fields/SourceKindTable.h"
#include "page/model/TOmbrixClientSocket.h"
#include "page/model/TGrafika.h"

#include <QLoggingCategory>

#include <chrono>
#include <memory>

Q_LOGGING_CATEGORY(lcFieldData, "ombrix.players.animation.data")

namespace FieldData {

bool MatchFieldLine(const QByteArray& line, const QByteArray& name, std::uint16_t recordNumber, QString& value)
{
    // Only the first "=" splits key from value, so "A=b=c" gives the value "b=c".
    const qsizetype equals = line.indexOf('=');
    if (equals < 0) {
        // A bare line is a value only for a field without a name; a named field ignores it.
        if (!name.isEmpty())
            return false;
        value = QString::fromUtf8(line);
        return true;
    }
    // Both sides are upper-cased, so "temp=21" matches the field "Temp".
    const QByteArray key = line.left(equals).toUpper();
    const QByteArray upperName = name.toUpper();
    const qsizetype dot = key.indexOf('.');
    if (dot < 0) {
        if (key != upperName)
            return false;
    } else {
        if (key.left(dot) != upperName)
            return false;
        bool ok = false;
        // A suffix that is not a number counts as record 0: "TEMP.x=5" matches record 0, while
        // "TEMP.2=21" matches only record 2.
        uint record = key.mid(dot + 1).toUInt(&ok);
        if (!ok)
            record = 0;
        if (record != recordNumber)
            return false;
    }
    value = QString::fromUtf8(line.mid(equals + 1));
    return true;
}

QList<QByteArray> TFieldLineSplitter::Feed(const QByteArray& bytes)
{
    pending_ += bytes;
    QList<QByteArray> lines;
    qsizetype from = 0;
    // Each pass takes the text between from and the next CR LF. With pending "A=1\r\nB=2\r\nC="
    // the lines "A=1" and "B=2" come out, and "C=" waits for more bytes.
    for (qsizetype end; (end = pending_.indexOf("\r\n", from)) >= 0; from = end + 2) {
        // A line too long, or the rest of a line already being dropped, is skipped. The CR LF that
        // ends it clears discarding_, so the next line is read again.
        if (!discarding_ && end - from <= MaxLineBytes)
            lines.append(pending_.mid(from, end - from));
        discarding_ = false;
    }
    // Only the consumed lines are removed; the partial line stays for the next Feed.
    pending_.remove(0, from);
    // The warning comes once per long line, because a later Feed finds discarding_ already set.
    if (pending_.size() > MaxLineBytes) {
        // No CR LF in sight: the line is dropped up to the CR LF that ends it. A trailing CR stays,
        // its LF may come with the next bytes.
        if (!discarding_)
            qCWarning(lcFieldData) << "a data line longer than" << MaxLineBytes << "bytes is dropped";
        discarding_ = true;
        pending_ = pending_.endsWith('\r') ? QByteArray("\r") : QByteArray();
    }
    return lines;
}

} // namespace FieldData

namespace {

qint64 steadyMs()
{
    // A steady clock does not jump when the wall clock is changed, so a clock change cannot bring
    // a reconnection forward or put it off.
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

TFieldDataLink::TFieldDataLink(TGrafika& Object, Value OnValue, Clock Now, QObject* Parent)
    : QObject(Parent)
    , object_(Object)
    , onValue_(std::move(OnValue))
    , now_(Now ? std::move(Now) : Clock(steadyMs))
{
    // Without a field or a feed address socket_ stays null, IsOpen reports false, and
    // CheckReconnect and readLines do nothing.
    FieldType* field = Object.Field();
    if (!field || !SourceKind::FeedAddress(field->Source, host_, port_))
        return;
    auto socket = std::make_unique<TOmbrixClientSocket>();
    socket->Field = &Object;
    // ReconnectAt 0 is the rule for "no reconnection pending"; lost and CheckReconnect both go by
    // it.
    socket->ReconnectAt = 0;
    // The socket itself moves to the object below; the link keeps only this pointer to it.
    socket_ = socket.get();
    // The signals are connected before connectToHost, so a refusal that comes at once still
    // reaches lost.
    connect(socket_, &QTcpSocket::readyRead, this, &TFieldDataLink::readLines);
    connect(socket_, &QTcpSocket::disconnected, this, &TFieldDataLink::lost);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
        // Never reported: closing counts as a loss, so a new attempt follows.
        socket_->abort();
        lost();
    });
    Object.SetSocket(std::move(socket));
    socket_->connectToHost(host_, port_);
}

TFieldDataLink::~TFieldDataLink()
{
    // The socket belongs to the object and can outlive the link. This cuts its signals to the
    // link, so no readLines or lost runs on a destroyed link.
    if (socket_)
        disconnect(socket_, nullptr, this, nullptr);
}

void TFieldDataLink::lost()
{
    // Only the first loss sets the time, so a disconnect and an error from the same failure do not
    // push it back. A loss at 1000 ms gives ReconnectAt 6000.
    if (socket_ && socket_->ReconnectAt == 0)
        socket_->ReconnectAt = now_() + FieldData::ReconnectDelayMs;
    // A half line of the old connection is no value.
    splitter_ = FieldData::TFieldLineSplitter();
}

void TFieldDataLink::CheckReconnect()
{
    // Nothing is due until the clock is past ReconnectAt. With 6000 set, a call at 6000 waits and
    // one at 6001 connects.
    if (!socket_ || socket_->ReconnectAt == 0 || socket_->ReconnectAt >= now_())
        return;
    // The time is cleared before connecting, so a new failure sets a new time through lost.
    socket_->ReconnectAt = 0;
    // abort drops whatever state the old connection was left in before the new attempt.
    socket_->abort();
    socket_->connectToHost(host_, port_);
}

void TFieldDataLink::readLines()
{
    FieldType* field = object_.Field();
    if (!socket_ || !field)
        return;
    // readAll takes every byte buffered on the socket; a line cut off at the end stays in the
    // splitter until the next readyRead.
    const QList<QByteArray> lines = splitter_.Feed(socket_->readAll());
    for (const QByteArray& line : lines) {
        QString value;
        // The field's name and record number are read again for each batch, and with no callback
        // set the lines are read and dropped.
        if (FieldData::MatchFieldLine(line, field->Name, field->RecordNumber, value) && onValue_)
            onValue_(value);
    }
}
