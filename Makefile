# The two commands of the README: `make run` and `make test`. Everything else is a step they share.
PORT ?= 8686
DATA ?= ./data
export PORT DATA

.PHONY: run test build bootstrap clean

bootstrap:
	@scripts/bootstrap

build: bootstrap
	@scripts/build

run: build
	@scripts/run

test: bootstrap
	@scripts/test-all

clean:
	rm -rf build dist
