# Thin wrapper over CMake. `make test` sets up a fresh Debian machine,
# builds everything and runs every test on SQLite and PostgreSQL; `make demo`
# and `make run` build only the programs and the tools they run.
# SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build folder of its own; a finding stops its test (leaks are not reported).
SANITIZE ?= 0
ifeq ($(filter 1 ON on yes,$(SANITIZE)),)
BUILD ?= build
else
BUILD ?= build-sanitize
export ASAN_OPTIONS ?= detect_leaks=0
export UBSAN_OPTIONS ?= print_stacktrace=1:halt_on_error=1
endif
JOBS  ?= $(shell nproc)
# TEST_DEBUG=1 builds the tests and benchmarks with debug information (for
# a debugger); CMAKE_ARGS adds options of one's own to the configuration.
TEST_DEBUG ?= 0
# DEBUG=1 gives the libraries and programs full debug information (-g).
DEBUG ?= 0
# WERROR=1 makes every compiler warning an error (.ci/run builds so).
WERROR ?= 0
CMAKE_ARGS ?=

# ccache serves a clone only what it compiled in its own folder: a
# precompiled header holds the absolute paths of the project headers it
# parsed, and one made in another clone makes every unit on it redefine them.

.PHONY: all deps configure build programs install test bench demo demo-stop run clean format

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTAVO_TEST_DEBUG=$(if $(filter 1 ON on yes,$(TEST_DEBUG)),ON,OFF) \
	  -DTAVO_FULL_DEBUG=$(if $(filter 1 ON on yes,$(DEBUG)),ON,OFF) \
	  -DTAVO_WERROR=$(if $(filter 1 ON on yes,$(WERROR)),ON,OFF) \
	  -DTAVO_SANITIZE=$(if $(filter 1 ON on yes,$(SANITIZE)),ON,OFF) $(CMAKE_ARGS) >/dev/null
	@bash scripts/autogen-refresh.sh $(BUILD)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

programs: configure
	@cmake --build $(BUILD) -j $(JOBS) --target programs

# The programs, tools and their shared files into PREFIX (see CMakeLists.txt).
PREFIX ?= /opt/tavo
install: programs
	@cmake --install $(BUILD) --prefix $(PREFIX)

test: build
	@bash scripts/with-postgres.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

# Beside a throwaway PostgreSQL server, for the benchmarks that compare both backends.
bench: build
	@bash scripts/with-postgres.sh sh -c 'for b in $(BUILD)/bench/bench_*; do [ -f "$$b" ] && [ -x "$$b" ] && "$$b"; done; true'

# The DEMO company on the embedded SQLite default: the tables of the data
# dictionary filled from demo/ditta, then the company initialisation run on it.
# demo/custom is laid as the demo's custom folder: Dizionario/ holds the
# company's own dictionary extensions (its customer fields), read from there
# by the programs, and the agents' upgrade
# run by tavo-crea-concentratore gives their fields columns.
DEMO_DB ?= $(BUILD)/demo/ditta.sqlite
# DB=postgresql builds the same demo on a PostgreSQL server instead: the one
# libpq's settings name (PGHOST, PGPORT, PGUSER, PGDATABASE), else one the
# demo starts on loopback in $(BUILD)/demo/pg (make demo-stop stops it).
DB ?= sqlite
demo: programs
ifeq ($(DB),postgresql)
	@mkdir -p -m 700 $(DEMO_DIR)/runtime
	@$(DEMO_ENV) bash scripts/demo-postgres.sh demo $(BUILD) $(DEMO_DIR)
else
	@mkdir -p $(dir $(DEMO_DB)) && mkdir -p -m 700 $(DEMO_DIR)/runtime
	@rm -f $(DEMO_DIR)/postgresql.demo
	@rm -f $(DEMO_DB) $(DEMO_DB:.sqlite=.contatori.sqlite) $(DEMO_DB:.sqlite=.contatori.sqlite-wal) $(DEMO_DB:.sqlite=.contatori.sqlite-shm) $(DEMO_DIR)/DemoConc.sqlite
	@$(BUILD)/tools/tavo-crea-ditta --dati demo/ditta $(DEMO_DB)
	@$(BUILD)/tools/tavo-init-ditta --ditta DEMO $(DEMO_DB)
	@$(BUILD)/tools/tavo-demo-immagini $(DEMO_DIR) $(DEMO_DB)
	@mkdir -p $(DEMO_DIR)/custom && cp -R demo/custom/. $(DEMO_DIR)/custom/
	@$(BUILD)/tools/tavo-crea-concentratore --dimostrativo --ditta DEMO $(DEMO_DB) $(DEMO_DIR)/custom
	@rm -rf $(DEMO_DIR)/login.sqlite $(DEMO_DIR)/login.contatori.sqlite $(DEMO_DIR)/login.contatori.sqlite-wal $(DEMO_DIR)/login.contatori.sqlite-shm $(DEMO_DIR)/config $(DEMO_DIR)/xdg
	@$(DEMO_ENV) $(BUILD)/tools/tavo-crea-login --dimostrativo --ditta $(DEMO_DB) --locale $(DEMO_DIR)/locale --custom $(DEMO_DIR)/custom $(DEMO_DIR)/login.sqlite
	@$(DEMO_ENV) bash scripts/demo-replica.sh $(BUILD) $(DEMO_DIR) $(DEMO_DB)
endif

demo-stop:
	@bash scripts/demo-postgres.sh stop $(BUILD) $(DEMO_DIR)

# The interactive program on the demo databases: user DEMO, company DEMO.
# The program's configuration lies in the demo folder, not in the user's.
DEMO_DIR = $(abspath $(dir $(DEMO_DB)))
DEMO_PASSWORD ?= demo
# DEMO_RUNS=0 leaves out the demo's two replication runs: device 001's data
# then still wait in the concentrator for the synchronisation view to import.
DEMO_RUNS ?= 1
demo: export TAVO_DEMO_RUNS = $(DEMO_RUNS)
# Through the environment, not the shell's command line: any character of the
# password reaches the tool as it is.
demo: export TAVO_DEMO_PASSWORD = $(DEMO_PASSWORD)
# The tools that draw (offscreen) want a runtime folder; outside a desktop
# session there is none, and Qt would warn on every start.
demo: export XDG_RUNTIME_DIR ?= $(DEMO_DIR)/runtime
DEMO_ENV = XDG_CONFIG_HOME=$(DEMO_DIR)/config XDG_CONFIG_DIRS=$(DEMO_DIR)/xdg
run: programs
ifeq ($(DB),postgresql)
	@[ -f $(DEMO_DIR)/postgresql.demo ] || $(MAKE) --no-print-directory demo DB=postgresql
	@eval "$$(bash scripts/demo-postgres.sh server $(BUILD) $(DEMO_DIR))" && $(DEMO_ENV) $(BUILD)/programs/TavoAgentiServer
else
	@[ -f $(DEMO_DIR)/login.sqlite ] && [ ! -f $(DEMO_DIR)/postgresql.demo ] || $(MAKE) --no-print-directory demo
	@$(DEMO_ENV) $(BUILD)/programs/TavoAgentiServer
endif

clean:
	rm -rf $(BUILD)

# The house style (.clang-format) over every tracked C++ source, in place.
CLANG_FORMAT ?= clang-format
format:
	@command -v $(CLANG_FORMAT) >/dev/null || { echo "$(CLANG_FORMAT) missing: apt-get install clang-format"; exit 1; }
	@git ls-files -z '*.cpp' '*.h' | xargs -0 -n 100 $(CLANG_FORMAT) -i
