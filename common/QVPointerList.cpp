/*
 * Keeps the elements in a doubly linked chain and lets up to two walks, each with its own cursor,
 * run over it. `Guard` locks for a single change or search, whereas `StartEnum(0)` keeps the same
 * lock until `EndEnum(0)`; the recorded owner thread lets `Guard` skip locking inside that walk.
 * Removing an element repairs both cursors, so a walk can go on after a removal.
 */
#include "common/QVPointerList.h"

// Holds the list's lock for one change, unless this thread already holds it through
// enumeration 0 (the lock is not re-entrant).
class CQVPointerList::Guard {
 public:
  explicit Guard(CQVPointerList& list) {
    if (list.lock_ && !list.holdsEnum0()) {
      lock_ = list.lock_.get();
      lock_->enterExclusive();
    }
  }
  ~Guard() {
    if (lock_) lock_->leaveExclusive();
  }
  Guard(Guard const&) = delete;
  Guard& operator=(Guard const&) = delete;

 private:
  QVCriticalSection* lock_ = nullptr;
};

CQVPointerList::CQVPointerList(int useLock) {
  if (useLock) lock_ = std::make_unique<QVCriticalSection>();
}

CQVPointerList::~CQVPointerList() {
  // Ends this thread's own walk first, so the lock is released before `ClearList` runs and the
  // members are destroyed.
  EndEnum(0);
  EndEnum(1);
  ClearList();
}

// Another thread never stores this thread's id as owner, so the answer holds for the caller
// whatever other threads do meanwhile.
bool CQVPointerList::holdsEnum0() const {
  return enumActive_[0].load() && enum0Owner_.load() == std::this_thread::get_id();
}

bool CQVPointerList::InsertElement(void* pointer, int tagA, int tagB, int position, int callerHoldsLock) {
  if (position < -1) return false;
  // callerHoldsLock is only a hint: a thread that does not really hold enumeration 0 locks.
  (void)callerHoldsLock;
  Guard guard(*this);
  auto* e = new QVPointerListElement{pointer, tagA, tagB, nullptr, nullptr};
  // In A, B, C, position 1 puts the new element between B and C. An append to an empty list finds
  // `tail_` null, and the element becomes both head and tail. A walk that has just returned B
  // already points at C and will not visit the newcomer.
  QVPointerListElement* after = (position == -1 || position >= count_) ? tail_ : GetElement(position);
  e->previous = after;
  e->next = after ? after->next : head_;
  if (e->next) {
    e->next->previous = e;
  } else {
    tail_ = e;
  }
  if (after) {
    after->next = e;
  } else {
    head_ = e;
  }
  ++count_;
  return true;
}

bool CQVPointerList::RemoveElement(int position, int callerHoldsLock) {
  (void)callerHoldsLock;
  Guard guard(*this);
  // Here -1 does not mean the last element: any position outside 0 to count - 1 is refused.
  QVPointerListElement* e = GetElement(position);
  if (e == nullptr) return false;
  (e->previous ? e->previous->next : head_) = e->next;
  (e->next ? e->next->previous : tail_) = e->previous;
  // A walk standing on the removed element continues with its successor.
  for (auto& cursor : cursor_) {
    if (cursor == e) cursor = e->next;
  }
  delete e;
  --count_;
  return true;
}

// Steps from the head without locking; the result stays valid only until that element is removed,
// so the caller must keep the list from changing meanwhile.
QVPointerListElement* CQVPointerList::GetElement(int position) const {
  if (position < 0 || position >= count_) return nullptr;
  QVPointerListElement* e = head_;
  while (position-- > 0 && e) e = e->next;
  return e;
}

// Finds the first of several equal pointers. Unless the caller holds enumeration 0, another thread
// may shift the positions once this returns.
int CQVPointerList::FindElementNumber(void* pointer) {
  if (pointer == nullptr) return -1;
  Guard guard(*this);
  int index = 0;
  for (QVPointerListElement* e = head_; e; e = e->next, ++index) {
    if (e->pointer == pointer) return index;
  }
  return -1;
}

void CQVPointerList::StartEnum(int which) {
  if (which == 0) {
    // A repeated start by the same thread keeps the cursor where it is; restarting from the head
    // takes an `EndEnum` first.
    if (holdsEnum0()) return;
    if (lock_) lock_->enterExclusive();  // another thread's walk: wait for it
    enum0Owner_.store(std::this_thread::get_id());
    enumActive_[0].store(true);
    cursor_[0] = head_;
  } else if (which == 1) {
    if (enumActive_[1].load()) return;
    enumActive_[1].store(true);
    cursor_[1] = head_;
  }
}

bool CQVPointerList::GetNextElement(void*& pointer, int& tagA, int& tagB, int which) {
  if ((which != 0 && which != 1) || !enumActive_[which].load()) return false;
  if (which == 0 && !holdsEnum0()) return false;
  QVPointerListElement* e = cursor_[which];
  if (e == nullptr) return false;
  pointer = e->pointer;
  tagA = e->tagA;
  tagB = e->tagB;
  // The cursor moves on before the caller sees the element, so the caller may remove that element
  // during the walk.
  cursor_[which] = e->next;
  return true;
}

void CQVPointerList::EndEnum(int which) {
  if (which == 0) {
    if (!holdsEnum0()) return;  // only the thread that started it may release the lock
    // Cursor, flag and owner are reset while the lock is still held; done later, this could wipe
    // the state of the next thread to start a walk.
    cursor_[0] = nullptr;
    enumActive_[0].store(false);
    enum0Owner_.store(std::thread::id());
    if (lock_) lock_->leaveExclusive();
  } else if (which == 1) {
    cursor_[1] = nullptr;
    enumActive_[1].store(false);
  }
}

void CQVPointerList::ClearList() {
  Guard guard(*this);
  freeAll();
}

void CQVPointerList::freeAll() {
  for (QVPointerListElement* e = head_; e;) {
    QVPointerListElement* next = e->next;
    delete e;
    e = next;
  }
  head_ = tail_ = nullptr;
  // A walk still open gets false from its next `GetNextElement`, but stays active until `EndEnum`.
  cursor_[0] = cursor_[1] = nullptr;
  count_ = 0;
}
