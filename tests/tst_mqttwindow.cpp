// The window's MQTT dialog and its state on the status line, against a real mosquitto.
#include "MqttBroker.h"

#include "app/ReadSession.h"
#include "app/Remembered.h"
#include "sim/SimulatedModule.h"
#include "ui/MqttControl.h"
#include "ui/MqttDialog.h"
#include "ui/StatusRow.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace kvp;

class tst_mqttwindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_config;

private slots:
    void initTestCase() { qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit()); }
    void cleanup() { QFile::remove(RememberedStore::fileName()); } // a row that failed leaves its broker behind

    void dialog_data()
    {
        QTest::addColumn<QString>("url"); // PORT: the broker's port
        QTest::addColumn<bool>("broker");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("urlShown"); // what the URL field holds after Connect
        QTest::newRow("password in the URL moves to its masked field")
            << "mqtt://op:pw-9f3@127.0.0.1:PORT/plant" << true << "MQTT 已连接" << "mqtt://op@127.0.0.1:PORT/plant";
        // Why, in the window's words.
        QTest::newRow("broker away") << "mqtt://127.0.0.1:PORT/plant" << false << "MQTT 重连中\nMQTT 代理 127.0.0.1:"
                                     << "mqtt://127.0.0.1:PORT/plant";
        QTest::newRow("malformed URL") << "mqtt://127.0.0.1:PORT" << true << "地址无效: 主机后面须有主题前缀" << "mqtt://127.0.0.1:PORT";
    }
    void dialog()
    {
        REQUIRE_MOSQUITTO();
        QFETCH(QString, url);
        QFETCH(bool, broker);
        QFETCH(QString, state);
        Broker mosquitto;
        if (broker)
            QVERIFY(mosquitto.start());
        const QString port = QString::number(mosquitto.port);
        SimulatedModule module(SimulatorSettings{});
        PortSettings settings;
        settings.portName = module.devicePath();
        ReadSession session(settings);
        QVERIFY(session.open() == Condition::none);
        QWidget window;
        auto *row = new StatusRow(new QLabel(&window), &window);
        QMenu menu;
        MqttControl control(session, row, &menu, &window, Options{});
        auto *label = window.findChild<QLabel *>(QStringLiteral("MqttStateLabel"));
        QVERIFY(label->isHidden());

        MqttDialog *dialog = control.openDialog();
        auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("MqttPassword"));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        auto *urlField = dialog->findChild<QLineEdit *>(QStringLiteral("MqttUrl"));
        urlField->setText(QString(url).replace(QStringLiteral("PORT"), port));
        dialog->findChild<QPushButton *>(QStringLiteral("MqttConnect"))->click();
        auto *said = dialog->findChild<QLabel *>(QStringLiteral("MqttState"));
        QTRY_VERIFY2(said->text().startsWith(state), qPrintable(said->text()));
        QFETCH(QString, urlShown);
        QCOMPARE(urlField->text(), urlShown.replace(QStringLiteral("PORT"), port));
        const QString remembered =
            QSettings(RememberedStore::fileName(), QSettings::IniFormat).value(QStringLiteral("mqtt/url")).toString();
        QVERIFY(!remembered.contains(QStringLiteral("pw-9f3")));
        if (!control.publisher())
            return; // nothing to publish to
        QCOMPARE(label->text(), control.stateText());
        QVERIFY(label->toolTip().endsWith(said->text().section(QLatin1Char('\n'), 1))); // the same words
        QVERIFY(!label->isHidden());

        if (broker) {
            Subscriber sub;
            QVERIFY(sub.start(mosquitto));
            QVERIFY(session.read() == Condition::none);
            QTRY_VERIFY(!sub.payloads(QStringLiteral("/0/json")).isEmpty());
            QVERIFY(password->text() == QStringLiteral("pw-9f3"));
            mosquitto.kill();
            QTRY_COMPARE(label->text(), QStringLiteral("MQTT 重连中"));
        }
        dialog->findChild<QPushButton *>(QStringLiteral("MqttDisconnect"))->click();
        QCOMPARE(label->text(), QStringLiteral("MQTT 关闭"));
        QVERIFY(!QSettings(RememberedStore::fileName(), QSettings::IniFormat).contains(QStringLiteral("mqtt/url")));
    }
};

QTEST_MAIN(tst_mqttwindow)
#include "tst_mqttwindow.moc"
