/*
 * Hands out one text per call and reads the room's messages again once the list is used up. The
 * two counts being equal triggers that reading, as they also are, at 0 and 0, after Restart.
 */
#include "media/RunningTextCycle.h"

#include "data/CallText.h"
#include "data/Tfmodule.h"

RunningTextCycle::RunningTextCycle(Tfmodule& module)
    : module_(module)
    , dataset_(&module.AdoConn, QStringLiteral("ADOSPruntext"))
{
}

void RunningTextCycle::Restart()
{
    texts_.clear();
    shown_ = 0;
}

QString RunningTextCycle::NextPass(const QString& room)
{
    if (shown_ == texts_.size()) {
        // Reset before the calls that can raise, so a failed reading leaves a valid position.
        shown_ = 0;
        module_.Connected();
        dataset_.Close();
        dataset_.SetCommandText(CallText::RunningText(room));
        dataset_.Open();
        texts_.clear();
        texts_.append(QString());
        for (dataset_.First(); !dataset_.Eof(); dataset_.Next())
            texts_.append(dataset_.FieldByName(QStringLiteral("katakata")).AsString());
    }
    ++shown_;
    return texts_.at(shown_ - 1);
}
