#include "mainwindow/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
const QByteArray RaiseWord = "raise\n";
}

TSingleInstance::TSingleInstance(const QString &folder, QObject *parent) : QObject(parent)
{
    QString dir = folder;
    if (!dir.endsWith('/'))
        dir += '/';
    lockPath_ = dir + "vexa3.lock";
    // Socket names live in one flat namespace (/tmp): derive ours from the folder, so
    // programs with other data folders (tests, a second deployment) never meet.
    const QByteArray key =
        QCryptographicHash::hash(QDir::cleanPath(QDir(dir).absolutePath()).toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(16);
    serverName_ = QString("vexa3-%1-%2").arg(getuid()).arg(QString::fromLatin1(key));
}

TSingleInstance::~TSingleInstance()
{
    if (server_)
        server_->close();
    if (lockFd_ >= 0)
        ::close(lockFd_);
}

bool TSingleInstance::TryAcquire()
{
    if (lockFd_ >= 0)
        return true;
    QDir().mkpath(QFileInfo(lockPath_).absolutePath());
    const QByteArray path = QFile::encodeName(lockPath_);
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return true; // without a lock file nothing can tell: never refuse a start for it
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lockFd_ = fd;
    server_ = std::make_unique<QLocalServer>();
    // A socket file left by a program that was killed would refuse our listen.
    QLocalServer::removeServer(serverName_);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (server_->listen(serverName_))
        connect(server_.get(), &QLocalServer::newConnection, this, &TSingleInstance::AcceptRaise);
    return true;
}

bool TSingleInstance::AskRunningToRaise(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(serverName_);
        if (socket.waitForConnected(200)) {
            socket.write(RaiseWord);
            socket.waitForBytesWritten(500);
            socket.disconnectFromServer();
            return true;
        }
        if (clock.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(50);
    }
}

void TSingleInstance::AcceptRaise()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->readAll().contains("raise"))
                return;
            if (OnRaiseRequest)
                OnRaiseRequest();
        });
    }
}
