# Reliability steps of `make test`:
#   sanitize   the whole test suite again, built with AddressSanitizer,
#              UndefinedBehaviorSanitizer and LeakSanitizer (build-asan);
#   fuzz       a libFuzzer run on picture loading and drawing (build-fuzz);
#   leakcheck  the real program under valgrind in a private X server;
#   lint       clang-tidy and cppcheck on game/ and platform/.
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_RUNS ?= 100000
FUZZ_SEED ?= 1
# The soak's passes under the sanitizers (the plain build runs a million).
SANITIZE_SOAK_PASSES ?= 100000

SANITIZERS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
# Halt on the first report of any of the three; leaks are checked at every
# test process's exit.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=print_stacktrace=1 HONO_SOAK_PASSES=$(SANITIZE_SOAK_PASSES)

.PHONY: sanitize fuzz leakcheck lint clean-reliability

# The window tests (label window) drive the program in a real X server and
# are left to the plain build; the benchmarks are not built here.
sanitize: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DHONO_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="$(SANITIZERS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZERS)" > /dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS) -LE window

fuzz: deps
	@scripts/install-deps clang libclang-rt-14-dev
	@cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	scripts/fuzz-pictures $(FUZZ_BUILD) $(FUZZ_RUNS) $(FUZZ_SEED)

leakcheck: build
	@scripts/install-deps valgrind xvfb xdotool
	scripts/leakcheck-game $(BUILD)/honopiriemura

lint: build
	@scripts/install-deps clang-tidy cppcheck python3
	scripts/lint $(BUILD) $(JOBS)

test: sanitize fuzz leakcheck lint

# `make clean` takes these builds too.
clean: clean-reliability
clean-reliability:
	rm -rf $(ASAN_BUILD) $(FUZZ_BUILD)
