#pragma once
// Several copies of the program may run at once on one machine (a terminal
// server, or a user who opens it twice); each needs its own local work folder.
// Every copy takes a slot from 1 to the maximum given by "/TS=" on its command
// line (99 by default) and works in the sub-folder "User.NNN" of its slot.
//
// A slot is an exclusive flock on the lock file "<program>.<slot>.lock" in the
// user's runtime folder (XDG_RUNTIME_DIR). The kernel drops the lock when the
// process ends, however it ends, so a crashed copy frees its slot; the lock is
// not handed down to programs this one starts.

#include <QString>
#include <QStringList>

// "User." and the slot in three digits (more when it needs them).
QString CartellaDiSlot(int slot);

// The maximum from the first argument beginning with "/TS=" (case ignored):
// 99 without one or when the rest is not a number.
int NumeroSessioniDaArgomenti(const QStringList& arguments);

// The slots of one program in one lock folder.
class TSessionSlots {
 public:
  // arguments: the command line without the program itself.
  TSessionSlots(const QStringList& arguments, QString lockFolder, QString programName);
  ~TSessionSlots();
  TSessionSlots(const TSessionSlots&) = delete;
  TSessionSlots& operator=(const TSessionSlots&) = delete;

  int GetNumeroSessioniTS() const { return max_; }
  // False only when "/TS=" gives 0 or a negative number.
  bool IsSessioneTerminalServer() const { return max_ > 0; }
  // The lowest free slot, taken once and then kept until the process ends; -1
  // when there is none or every slot is taken.
  int GetSlotSessione();
  // CartellaDiSlot of the slot, or empty.
  QString GetCartellaSessione();

 private:
  int max_;
  QString folder_;
  QString program_;
  int slot_ = 0;  // 0: not asked yet
  int fd_ = -1;
};

// The process's own slots: its command line, the user's runtime folder, its
// executable's file name.
TSessionSlots& SlotSessioniProcesso();

// The trimmed environment variable "SESSIONNAME"; empty when it is not set.
QString GetNomeSessione();
int GetNumeroSessioniTS();
bool IsSessioneTerminalServer();
int GetSlotSessione();
QString GetCartellaSessione();
