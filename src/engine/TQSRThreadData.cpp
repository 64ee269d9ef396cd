// The data connections of the control thread: PASV, PORT, LIST, RETR, STOR, REST and ABOR, and the
// data threads they start. These are placeholders that fail each data command with a log line
// until the data connections are built.
#include "engine/TQFtpClient.h"
#include "engine/TQSRThread.h"

namespace tarnwick {

class TQDataState {};

void TQDataStateDeleter::operator()(TQDataState* state) const {
    delete state;
}

void TQSRThread::InitDataState() {
    DataState.reset(new TQDataState);
}

void TQSRThread::OnConnectionStart() {}

bool TQSRThread::PrepareDataCommand(std::string& /*wireText*/) {
    Session.Log("< " + CurrentVerb + ": data connections are not available in this build.");
    return false;
}

static TQReplyAction NotAvailable(TQSRThread& thread) {
    thread.Session.Log("< " + thread.CurrentVerb + ": data connections are not available in this build.");
    thread.Success = false;
    return TQReplyAction::Finish;
}

TQReplyAction TQSRThread::HandlePasvReply(int) {
    return NotAvailable(*this);
}
TQReplyAction TQSRThread::HandlePortReply(int) {
    return NotAvailable(*this);
}
TQReplyAction TQSRThread::HandleListReply(int) {
    return NotAvailable(*this);
}
TQReplyAction TQSRThread::HandleRetrReply(int) {
    return NotAvailable(*this);
}
TQReplyAction TQSRThread::HandleStorReply(int) {
    return NotAvailable(*this);
}
TQReplyAction TQSRThread::HandleRestReply(int) {
    return NotAvailable(*this);
}
TQReplyAction TQSRThread::HandleAborReply(int) {
    return NotAvailable(*this);
}

void TQSRThread::StopDataThreads() {}
bool TQSRThread::DataThreadsRunning() const {
    return false;
}
void TQSRThread::WaitForDataThreads() {}

} // namespace tarnwick
