# The two commands of the README: `make run` and `make test`; `make demo` is `make run` with the demo company in
# the data folder. Everything else is a step they share.
PORT ?= 8686
DATA ?= ./data
export PORT DATA

.PHONY: run test demo build bootstrap clean

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@scripts/build

run: build
	@scripts/run

demo: build
	@scripts/demo

test: bootstrap
	@scripts/test-all

clean:
	rm -rf build dist
