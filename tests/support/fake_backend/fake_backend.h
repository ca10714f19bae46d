#pragma once

namespace vemlok::test {

class FakeBackend;

} // namespace vemlok::test
