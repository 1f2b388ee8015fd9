// A throw-away PostgreSQL cluster of its own for process tests that stop and start the database under a running
// service (the shared test database must never be restarted). Made with Debian's initdb and pg_ctl, as
// scripts/test-all makes the one for the suites.
import { execFileSync } from 'node:child_process'
import { mkdtempSync, readdirSync, rmSync, chownSync } from 'node:fs'
import { createServer } from 'node:net'
import { tmpdir } from 'node:os'
import { join } from 'node:path'

const clusters = new Set()
process.on('exit', () => {
  for (const c of clusters) c.destroy()
})

function binDir() {
  const versions = readdirSync('/usr/lib/postgresql').sort((a, b) => Number(a) - Number(b))
  if (!versions.length) throw new Error('PostgreSQL is not installed')
  return `/usr/lib/postgresql/${versions.at(-1)}/bin`
}

function freePort() {
  return new Promise((done) => {
    const s = createServer()
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address()
      s.close(() => done(port))
    })
  })
}

export class PostgresCluster {
  static async create() {
    const c = new PostgresCluster()
    c.bin = binDir()
    c.root = mkdtempSync(join(tmpdir(), 'wb-pg-'))
    c.port = await freePort()
    // initdb refuses to run as root: the cluster then belongs to the postgres user.
    c.asUser = process.getuid() === 0 ? ['runuser', '-u', 'postgres', '--'] : []
    if (c.asUser.length) {
      const uid = Number(execFileSync('id', ['-u', 'postgres']).toString())
      const gid = Number(execFileSync('id', ['-g', 'postgres']).toString())
      chownSync(c.root, uid, gid)
    }
    c.run('initdb', ['-D', c.data, '-U', 'app', '--auth=trust', '-E', 'UTF8', '--locale=C.UTF-8'])
    clusters.add(c)
    c.start()
    return c
  }

  get data() {
    return join(this.root, 'data')
  }

  get connection() {
    return `host=127.0.0.1 port=${this.port} dbname=postgres user=app`
  }

  // One query's rows, each a line of "|"-separated fields.
  query(sql) {
    return execFileSync(join(this.bin, 'psql'), [this.connection, '-At', '-c', sql], { stdio: ['ignore', 'pipe', 'pipe'] }).toString().trim()
  }

  run(tool, args) {
    const [command, ...rest] = [...this.asUser, join(this.bin, tool), ...args]
    return execFileSync(command, rest, { stdio: ['ignore', 'pipe', 'pipe'] }).toString()
  }

  start() {
    this.run('pg_ctl', ['-D', this.data, '-l', join(this.root, 'log'), '-w', '-o',
      `-p ${this.port} -k ${this.root} -c listen_addresses=127.0.0.1 -c fsync=off`, 'start'])
  }

  // "fast" ends every session at once, as a database restart by an operator or a fail-over does.
  stop(mode = 'fast') {
    this.run('pg_ctl', ['-D', this.data, '-m', mode, '-w', 'stop'])
  }

  destroy() {
    if (!clusters.has(this)) return
    clusters.delete(this)
    try {
      this.stop('immediate')
    } catch {
      // already stopped
    }
    rmSync(this.root, { recursive: true, force: true })
  }
}
