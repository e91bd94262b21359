/*
 * Creates and destroys the implementation object behind the handle.
 */
#include "ThreadWithMessageQueue.h"

ThreadWithMessageQueue::ThreadWithMessageQueue() : mImpl(std::make_unique<_ThreadWithMessageQueueQT>()) {}

ThreadWithMessageQueue::~ThreadWithMessageQueue() = default;
