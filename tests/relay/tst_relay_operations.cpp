// ctest-label: e2e
#include "raw_client.h"
#include "relay_process.h"
#include "temp_servers.h"

#include "net/protocol.h"

#include <QLocalSocket>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

using namespace RelayTestText;

// What an operator does to a running relay (admin commands, the address
// file) and what misbehaving clients do to it, with Ann and BEN signed on
// throughout.
class TestRelayOperations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(writeToken(m_tokenFile, Token + "\n", false));
        QVERIFY2(m_relay.start({u"--admin"_s, u"127.0.0.1:0"_s, u"--admin-token-file"_s, m_tokenFile,
                                u"--admin-idle-seconds"_s, u"1"_s}),
                 qPrintable(m_relay.readyLine() + m_relay.log()));
        QVERIFY(JoinRelay(m_ann, m_relay.tcpPort(), u"Ann"_s));
        QVERIFY(JoinRelay(m_ben, m_relay.tcpPort(), u"BEN"_s));
        // Both arrivals seen by both, so that only what a case causes follows.
        QCOMPARE(m_ann.collect(u"GOB"_s, 2).size(), 2);
        QCOMPARE(m_ben.collect(u"GOB"_s, 1).size(), 1);
    }
    void cleanup()
    {
        if (QTest::currentTestFailed())
            qWarning("%s", qPrintable(m_relay.log()));
        m_ann.skipAll();
        m_ben.skipAll();
    }

    void commandsReachTheirTargets_data()
    {
        using L = QStringList;
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("annGets");
        QTest::addColumn<QString>("benGets");
        QTest::newRow("smg to one user, escaped")
            << L{u"smg"_s, u"ann"_s, u"Storm's"_s, u"near: go|now^"_s} << u"ok 1 connection"_s
            << u":SMG|ann|SYSTEM|Storm\u007Fs near\u0081 go\u20ACnow\u201A|^"_s << QString();
        QTest::newRow("smg to everybody")
            << L{u"smg"_s, u"*"_s, u"hello all"_s} << u"ok 2 connections"_s
            << u":SMG|ALL|SYSTEM|hello all|^"_s << u":SMG|ALL|SYSTEM|hello all|^"_s;
        const QString wrn = u":WRN|TORNADO WARNING|MD|HARFORD|21001|NWS|Bel Air|12/6/2026 6:44:52 PM|^"_s;
        QTest::newRow("wrn with its own time")
            << L{u"wrn"_s,     u"TORNADO WARNING"_s,     u"MD"_s, u"HARFORD"_s, u"21001"_s, u"NWS"_s,
                 u"Bel Air"_s, u"12/6/2026 6:44:52 PM"_s}
            << u"ok 2 connections"_s << wrn << wrn;
        QTest::newRow("c12 to one user only")
            << L{u"c12"_s, u"BEN"_s} << u"ok 1 connection"_s << QString() << u":C12|BEN|^"_s;
        QTest::newRow("unknown user reaches nobody")
            << L{u"smg"_s, u"NOBODY"_s, u"x"_s} << u"ok 0 connections"_s << QString() << QString();
        QTest::newRow("delimiter in a plain field") << L{u"hub"_s, u"BEN"_s, u"10.0.0.9|x"_s, u"5000"_s}
                                                    << u"error a field"_s << QString() << QString();
        QTest::newRow("list") << L{u"list"_s} << u"observer\tAnn\tMD\tHARFORD\t21001\t127.0.0.1:"_s
                              << QString() << QString();
    }
    void commandsReachTheirTargets()
    {
        QFETCH(QStringList, command);
        QFETCH(QString, answer);
        QFETCH(QString, annGets);
        QFETCH(QString, benGets);
        int code = -1;
        const QString out = m_relay.admin(command, &code);
        QVERIFY2(out.contains(answer), qPrintable(out));
        QCOMPARE(code, answer.startsWith(u"error"_s) ? 1 : 0);
        const auto next = [](RawClient &c, int timeoutMs) {
            return c.waitFor([&](const QString &m) { return !m.startsWith(u":PNG"_s); }, timeoutMs);
        };
        QCOMPARE(next(m_ann, annGets.isEmpty() ? 100 : 3000), annGets);
        QCOMPARE(next(m_ben, benGets.isEmpty() ? 100 : 3000), benGets);
    }

    void bannedAccountIsSignedOffAndRefused_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgresql") << true;
    }
    void bannedAccountIsSignedOffAndRefused()
    {
        QFETCH(bool, postgres);
        TempPostgres database;
        RelayProcess own;
        RawClient ownBen;
        RelayProcess *relay = &m_relay;
        RawClient *ben = &m_ben;
        if (postgres) {
            QVERIFY2(database.start(), qPrintable(database.error()));
            QVERIFY2(own.start({}, database.url()), qPrintable(own.log()));
            QVERIFY(JoinRelay(ownBen, own.tcpPort(), u"BEN"_s));
            relay = &own;
            ben = &ownBen;
        }
        RawClient c, later;
        QVERIFY(JoinRelay(c, relay->tcpPort(), u"Carol"_s));
        int code = -1;
        QVERIFY(relay->admin({u"ban"_s, u"CAROL"_s}, &code).startsWith(u"ok 1"_s));
        QCOMPARE(code, 0);
        QCOMPARE(c.waitForCode(u"BAN"_s), u":BAN|Carol|^"_s);
        // Signed off at once: its reports are no longer relayed.
        ben->skipAll();
        c.sendText(Report(u"hail"_s, u"Carol"_s));
        QVERIFY(ben->pendingWithCode(u"RPT"_s, 200).isEmpty());
        QVERIFY(later.connectTo(relay->tcpPort()));
        later.sendText(SignOn(u"carol"_s, u"pw"_s));
        QCOMPARE(later.waitForCode(u"SGN"_s), u":SGN|5|^"_s);
        later.sendText(SignOn(u"carol"_s, u"wrong"_s));
        QCOMPARE(later.waitForCode(u"SGN"_s), u":SGN|2|^"_s);
        // A ban made by mistake can be taken back.
        QVERIFY(relay->admin({u"unban"_s, u"carol"_s}, &code).startsWith(u"ok account carol"_s));
        later.sendText(SignOn(u"carol"_s, u"pw"_s));
        QCOMPARE(later.waitForCode(u"SGN"_s), u":SGN|3|^"_s);
        QVERIFY(relay->admin({u"unban"_s, u"NOBODY"_s}, &code).startsWith(u"error no account"_s));
    }

    // Only the token opens the admin port, so that neither another local
    // user nor a web page posting to it can steer the network; any line
    // that is no command ends the connection.
    void adminAccess_data()
    {
        QTest::addColumn<bool>("socket");
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        const QByteArray smg = "smg ann from the operator\n";
        QTest::newRow("port, token first") << false << Token + "\n" + smg << u"ok 1 connection"_s << false;
        QTest::newRow("port, wrong token") << false << "0123456789abcdefX\n" + smg << QString() << true;
        QTest::newRow("port, command without token") << false << smg + smg << QString() << true;
        QTest::newRow("port, web page post")
            << false << "POST / HTTP/1.1\r\nHost: 127.0.0.1:5151\r\nContent-Type: text/plain\r\n\r\n" + smg
            << QString() << true;
        QTest::newRow("port, token then no command")
            << false << Token + "\nGET / HTTP/1.1\n" + smg << u"error unknown command"_s << true;
        QTest::newRow("socket") << true << smg << u"ok 1 connection"_s << false;
        QTest::newRow("socket, no command") << true << "smg\n" + smg << u"error usage"_s << true;
    }
    void adminAccess()
    {
        QFETCH(bool, socket);
        QFETCH(QByteArray, lines);
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QLocalSocket local;
        QTcpSocket tcp;
        QIODevice *io = socket ? static_cast<QIODevice *>(&local) : &tcp;
        if (socket)
            local.connectToServer(m_relay.adminSocket());
        else
            tcp.connectToHost(u"127.0.0.1"_s, m_relay.adminPort());
        // Both kinds of socket number their states alike.
        const auto state = [&] { return socket ? QAbstractSocket::SocketState(local.state()) : tcp.state(); };
        const auto isClosed = [&] { return state() == QAbstractSocket::UnconnectedState; };
        QTRY_COMPARE_WITH_TIMEOUT(state(), QAbstractSocket::ConnectedState, 3000);
        io->write(lines);
        QByteArray got;
        (void)QTest::qWaitFor(
            [&] {
                got += io->readAll();
                return closed ? isClosed() : got.contains('\n');
            },
            3000);
        QVERIFY2(QString::fromUtf8(got).startsWith(answer), got.constData());
        QCOMPARE(isClosed(), closed);
        if (answer.startsWith(u"ok"_s))
            QCOMPARE(m_ann.waitForCode(u"SMG"_s), u":SMG|ann|SYSTEM|from the operator|^"_s);
        else
            QVERIFY(m_ann.pendingWithCode(u"SMG"_s, 100).isEmpty());
    }

    // The port stays shut unless its token is private and long enough; no
    // password goes on the command line either.
    void adminPortNeedsAPrivateToken_data()
    {
        QTest::addColumn<QByteArray>("token"); // empty: no token file given
        QTest::addColumn<bool>("othersMayRead");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("database");
        QTest::newRow("no token file")
            << QByteArray() << false << u"--admin needs --admin-token-file"_s << QString();
        QTest::newRow("others may read it") << Token << true << u"others may read or write it"_s << QString();
        QTest::newRow("short token") << "secret"_ba << false << u"at least 16 characters"_s << QString();
        QTest::newRow("password in the database address")
            << Token << false << u"holds a password: leave it out and give it in PGPASSWORD"_s
            << u"postgresql://relay:secret@127.0.0.1:1/nimbrel"_s;
    }
    void adminPortNeedsAPrivateToken()
    {
        QFETCH(QByteArray, token);
        QFETCH(bool, othersMayRead);
        QFETCH(QString, refusal);
        QFETCH(QString, database);
        QStringList arguments{u"--admin"_s, u"127.0.0.1:0"_s};
        if (!database.isEmpty())
            arguments << u"--db"_s << database;
        const QString path = m_dir.filePath(u"other.token"_s);
        if (!token.isEmpty()) {
            QVERIFY(writeToken(path, token, othersMayRead));
            arguments << u"--admin-token-file"_s << path;
        }
        RelayProcess relay;
        QVERIFY(!relay.start(arguments));
        QVERIFY2(relay.log().contains(refusal), qPrintable(relay.log()));
        QVERIFY(!relay.log().contains(u"secret"_s));
    }

    // A few admin connections at once, each closed when idle; the port
    // takes commands again once they are gone.
    void adminConnectionsAreFewAndBrief()
    {
        QTest::qWait(1100); // the earlier cases' connections have idled out
        std::vector<std::unique_ptr<QLocalSocket>> open;
        for (int i = 0; i < 5; ++i) {
            open.push_back(std::make_unique<QLocalSocket>());
            open.back()->connectToServer(m_relay.adminSocket());
            QVERIFY(open.back()->waitForConnected(3000));
        }
        QTRY_COMPARE_WITH_TIMEOUT(open.back()->state(), QLocalSocket::UnconnectedState, 3000);
        QVERIFY(open.back()->readAll().startsWith("error too many admin connections"));
        QTRY_COMPARE_WITH_TIMEOUT(open.front()->state(), QLocalSocket::UnconnectedState, 3000);
        QProcess cli;
        cli.start(QStringLiteral(NIMBREL_RELAY_BIN),
                  {u"admin"_s, u"--to"_s, u"127.0.0.1:%1"_s.arg(m_relay.adminPort()), u"--token-file"_s,
                   m_tokenFile, u"list"_s});
        QVERIFY(cli.waitForFinished(10000));
        QCOMPARE(cli.exitCode(), 0);
        const QByteArray listed = cli.readAllStandardOutput();
        QVERIFY2(listed.contains("observer\tAnn\t") && listed.contains("\nok "), listed.constData());
    }

    // The address file, and what operators and load balancers ask.
    void addressFileOverHttp_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("statusLine");
        QTest::addColumn<QByteArrayList>("body"); // starts of lines it holds; none: the relay's address
        const auto get = [](const QByteArray &path) -> QByteArray {
            return "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
        };
        QTest::newRow("address file") << get("/weather/WXIP.txt") << "HTTP/1.1 200 OK"_ba << QByteArrayList();
        QTest::newRow("oversized request")
            << QByteArray("GET /" + QByteArray(20'000, 'a')) << "HTTP/1.1 431"_ba << QByteArrayList();
        QTest::newRow("health") << get("/health") << "HTTP/1.1 200 OK"_ba << QByteArrayList{"ok"};
        QTest::newRow("metrics") << get("/metrics?x=1") << "HTTP/1.1 200 OK"_ba
                                 << QByteArrayList{"nimbrel_relay_signed_on_clients 2",
                                                   "nimbrel_relay_messages_in_total{code=\"SGN\"} ",
                                                   "nimbrel_relay_deliveries_out_total{code=\"GOB\"} ",
                                                   "nimbrel_relay_store_queue_length 0",
                                                   "# TYPE nimbrel_relay_bus_lag_seconds gauge"};
    }
    void addressFileOverHttp()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, statusLine);
        QFETCH(QByteArrayList, body);
        // The relay answers once and closes the connection.
        QTcpSocket s;
        s.connectToHost(u"127.0.0.1"_s, m_relay.httpPort());
        QVERIFY(s.waitForConnected(3000));
        s.write(request);
        QTRY_COMPARE_WITH_TIMEOUT(s.state(), QAbstractSocket::UnconnectedState, 3000);
        const QByteArray answer = s.readAll();
        QVERIFY2(answer.startsWith(statusLine), answer.left(200).constData());
        const QByteArray got = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        if (body.isEmpty())
            QCOMPARE(got == "127.0.0.1:" + QByteArray::number(m_relay.tcpPort()), statusLine.endsWith("OK"));
        const QByteArrayList lines = got.split('\n');
        for (const QByteArray &start : std::as_const(body))
            QVERIFY2(std::ranges::any_of(lines, [&](const QByteArray &l) { return l.startsWith(start); }),
                     got.constData());
    }

    // While one connection misbehaves, Ann's reports keep reaching BEN,
    // every one of them and in order.
    void othersKeepReceivingEverything_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("closed"); // false: the relay may or may not close it
        QTest::newRow("message flood") << u"flood"_s << true;
        QTest::newRow("1 MB without a caret") << u"huge"_s << true;
        QTest::newRow("random bytes") << u"random"_s << false;
    }
    void othersKeepReceivingEverything()
    {
        QFETCH(QString, kind);
        QFETCH(bool, closed);
        RawClient bad;
        QVERIFY(JoinRelay(bad, m_relay.tcpPort(), u"MALLORY"_s));
        m_ben.skipAll();
        QByteArray payload;
        if (kind == u"flood"_s) {
            for (int i = 0; i < 5000; ++i)
                payload += ":MSG|ALL|MALLORY|spam " + QByteArray::number(i) + "|^";
        } else if (kind == u"huge"_s) {
            payload = ":RPT|" + QByteArray(1024 * 1024, 'x');
        } else {
            QRandomGenerator rng(20261206);
            payload.resize(256 * 1024);
            for (char &ch : payload)
                ch = char(rng.bounded(256));
        }
        constexpr int Reports = 40;
        for (int i = 0; i < Reports; ++i) {
            if (i % 10 == 0)
                bad.send(payload.mid(i / 10 * payload.size() / 4, payload.size() / 4));
            m_ann.sendText(Report(u"report %1"_s.arg(i), u"Ann"_s));
            QTest::qWait(5);
        }
        const QStringList got = m_ben.collect(u"RPT"_s, Reports, 10000);
        QCOMPARE(got.size(), Reports);
        for (int i = 0; i < Reports; ++i)
            QCOMPARE(FieldAt(SplitFields(got.at(i)), 0), u"report %1"_s.arg(i));
        if (closed)
            QVERIFY(bad.waitForDisconnected(5000));
        // The relay is alive and sane for newcomers.
        RawClient fresh;
        QVERIFY(JoinRelay(fresh, m_relay.tcpPort(), u"NEWBIE"_s));
    }

    void floodIsLoggedOnceNotPerMessage()
    {
        RawClient bad;
        QVERIFY(JoinRelay(bad, m_relay.tcpPort(), u"EVE"_s));
        const qsizetype before = m_relay.log().count(u"too fast"_s);
        bad.send(":GOB|^"_ba.repeated(400));
        QVERIFY(QTest::qWaitFor([&] { return m_relay.log().count(u"too fast"_s) > before; }, 3000));
        QTest::qWait(100);
        QCOMPARE(m_relay.log().count(u"too fast"_s), before + 1);
        // A burst below the limits is served completely.
        m_ann.skipAll();
        m_ann.send(":MSG|ALL|Ann|burst|^"_ba.repeated(20));
        QCOMPARE(m_ann.collect(u"MSG"_s, 20, 5000).size(), 20);
    }

    // A connection past the cap is closed at once; idle links get pings.
    void connectionCapAndKeepAlive()
    {
        RelayProcess capped;
        QVERIFY(capped.start({u"--max-connections"_s, u"2"_s, u"--keepalive-seconds"_s, u"1"_s}));
        RawClient a, b, c;
        QVERIFY(a.connectTo(capped.tcpPort()));
        QVERIFY(b.connectTo(capped.tcpPort()));
        (void)c.connectTo(capped.tcpPort());
        QVERIFY(c.waitForDisconnected());
        a.sendText(NewAccount(u"XAV"_s, u"pw"_s));
        QCOMPARE(a.waitForCode(u"NEW"_s), u":NEW|1|^"_s);
        QVERIFY(capped.log().contains(u"connection limit"_s));
        QCOMPARE(b.waitForCode(u"PNG"_s, 3000), u":PNG|^"_s);
    }

private:
    static bool writeToken(const QString &path, const QByteArray &token, bool othersMayRead)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(token) == token.size() &&
               file.setPermissions(QFile::ReadOwner | QFile::WriteOwner |
                                   (othersMayRead ? QFile::ReadOther : QFile::Permissions()));
    }
    static inline const QByteArray Token = "0123456789abcdef-operator"_ba;
    QTemporaryDir m_dir;
    QString m_tokenFile = m_dir.filePath(u"admin.token"_s);
    RelayProcess m_relay;
    RawClient m_ann;
    RawClient m_ben;
};

QTEST_GUILESS_MAIN(TestRelayOperations)
#include "tst_relay_operations.moc"
