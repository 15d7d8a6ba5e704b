#pragma once

#include <QObject>

namespace initial_data_filler_impl {

class TestDataFillerContext;

// Runs the populators of a test-data fill one after the other: users,
// private rooms, public rooms, text messages, attachments; then logs
// "*** DONE ***". Lives to the end of the process, like its context.
class InitialTestDataFiller : public QObject
{
    Q_OBJECT

public:
    explicit InitialTestDataFiller(TestDataFillerContext* context);

    void start();

signals:
    // After the last populator, with "*** DONE ***".
    void finished();

private slots:
    void onUserPopulatorDone();
    void onPrivateRoomPopulatorDone();
    void onPublicRoomPopulatorDone();
    void onTextMessagePopulatorDone();
    void onAttachmentPopulatorDone();

private:
    TestDataFillerContext* m_context;
};

} // namespace initial_data_filler_impl
