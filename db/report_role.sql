-- The rights of report templates. A template's SQL is written by whoever may edit templates
-- and runs on every workstation that opens the report. The program runs it in a read-only
-- transaction switched to the role vexa3_report (SET LOCAL ROLE), which may read the tables
-- reports are made of and nothing else: not the users' passwords, not the settings table
-- (it holds the supervisor's password hash), not the rights. It is no member of the
-- workstations' role, so it cannot signal or read the workstations' sessions.
--
-- Run as a superuser in the warehouse database once db/schema.sql is loaded, again whenever
-- the program has made a table named below for the first time (each run gives what is
-- missing and changes nothing else):
--
--   psql -d VEXA -v app_role=vexa3 -f db/report_role.sql
--
-- app_role is the role the workstations log on as (vexa3 when not given).

\set ON_ERROR_STOP on
\if :{?app_role}
\else
\set app_role vexa3
\endif
SET client_min_messages = warning;

-- The role is the cluster's: made once, kept by every database of the cluster.
SELECT 'CREATE ROLE vexa3_report NOLOGIN NOINHERIT'
 WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'vexa3_report') \gexec
-- The workstations' role may switch to it; it may switch to nothing.
GRANT vexa3_report TO :"app_role";

GRANT USAGE ON SCHEMA wms TO vexa3_report;
-- The stock, the orders and the queue, the records of operations and errors.
SELECT format('GRANT SELECT ON %s TO vexa3_report', t)
  FROM unnest(ARRAY['wms.details', 'wms.exes', 'wms.exes_types', 'wms.exes_states', 'wms.boxes',
                    'wms.sections', 'wms.orders', 'wms.orders_types', 'wms.order_list', 'wms.queue',
                    'wms.operations', 'wms.carerrors', 'wms.users_group']) AS t
 WHERE to_regclass(t) IS NOT NULL \gexec
-- Who the users are, without their passwords.
GRANT SELECT (users_id, users_name, users_group_id, users_image_file, users_isadmin) ON wms.users
   TO vexa3_report;

-- A role switched to with SET LOCAL ROLE could switch back to the session's own role from
-- inside its statement (set_config('role', ...) or a DO block), and a lock it took for the
-- session would outlive the report. These server functions and the procedural language are
-- therefore the workstations' role's alone (superusers keep them): the report role gets an
-- error instead. The functions that signal other sessions go the same way.
SELECT format('REVOKE EXECUTE ON FUNCTION %s FROM PUBLIC', p.oid::regprocedure),
       format('GRANT EXECUTE ON FUNCTION %s TO %I', p.oid::regprocedure, :'app_role')
  FROM pg_proc p
 WHERE p.pronamespace = 'pg_catalog'::regnamespace
   AND (p.proname IN ('set_config', 'pg_terminate_backend', 'pg_cancel_backend')
        OR p.proname LIKE 'pg\_%advisory\_%') \gexec
REVOKE USAGE ON LANGUAGE plpgsql FROM PUBLIC;
GRANT USAGE ON LANGUAGE plpgsql TO :"app_role";
