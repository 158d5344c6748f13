#pragma once
// An unbounded first-in first-out channel between worker tasks and the thread that receives.
// A send never waits; a receive blocks until a message is there. A task that fails sends its
// error instead (sendFailure): the receiver's next receive rethrows it, so the error is reported on
// the receiving thread. Only the first error is kept.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

template <typename Message>
struct Channel {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Message> messages;
  std::exception_ptr failure;
};

// Both notify while they hold the lock: a receiver that takes the last message may destroy the
// channel as soon as it has it, and must not do so while the sender still touches it.
template <typename Message>
void send(Channel<Message>& channel, Message message) {
  const std::lock_guard lock(channel.mutex);
  channel.messages.push_back(std::move(message));
  channel.ready.notify_one();
}

template <typename Message>
void sendFailure(Channel<Message>& channel, std::exception_ptr failure) {
  const std::lock_guard lock(channel.mutex);
  if (!channel.failure) channel.failure = std::move(failure);
  channel.ready.notify_all();
}

// The next message in the order of the sends; a failure sent meanwhile is rethrown instead.
template <typename Message>
Message receive(Channel<Message>& channel) {
  std::unique_lock lock(channel.mutex);
  channel.ready.wait(lock, [&] { return channel.failure || !channel.messages.empty(); });
  if (channel.failure) std::rethrow_exception(channel.failure);
  Message message = std::move(channel.messages.front());
  channel.messages.pop_front();
  return message;
}

// The next message when one is there or sent before `deadline`; false once the deadline has passed
// without one. A failure sent meanwhile is rethrown instead, as soon as it is sent.
template <typename Message, typename Clock, typename Duration>
bool receiveBefore(Channel<Message>& channel, std::chrono::time_point<Clock, Duration> deadline, Message& message) {
  std::unique_lock lock(channel.mutex);
  const bool arrived =
      channel.ready.wait_until(lock, deadline, [&] { return channel.failure || !channel.messages.empty(); });
  if (channel.failure) std::rethrow_exception(channel.failure);
  if (!arrived) return false;
  message = std::move(channel.messages.front());
  channel.messages.pop_front();
  return true;
}
