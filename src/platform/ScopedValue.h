// Gives a variable a value for the length of a scope and its old value back
// when the scope ends, also when an exception ends it.
#pragma once

namespace quarlen {

template <typename T>
class ScopedValue {
  public:
    ScopedValue(T& place, const T& value) : FPlace(place), FSaved(place) { FPlace = value; }
    ~ScopedValue() { FPlace = FSaved; }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

  private:
    T& FPlace;
    const T FSaved;
};

}  // namespace quarlen
