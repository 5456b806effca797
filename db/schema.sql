-- The warehouse tables that the program reads and writes but does not create, the
-- records of operations and machine errors that the reports read, and the server function
-- wms.pallete_procent_free. The other tables the program creates itself on first use
-- (wms.cargo, wms.video, wms.pos, wms.config, wms.flags_x, wms.profiles_x, wms.flags_y,
-- the work table wms.a1) are not here. The rights of report templates are given by
-- db/report_role.sql once this file is loaded.
--
-- Conventions:
-- * Every table has a serial key named <table>_id, so the data pages can address a row;
--   every other column has a default, so a navigator's "add" can store an empty row at once.
-- * Weights are kilograms (double precision); a storage unit carries at most 1000 kg with
--   its empty container and pallet.
-- * sections_weight, boxes_weight and exes_weight are kept by the triggers at the end: the
--   program reads them and never needs to compute them. A section weighs its quantity times
--   its item's weight, a box the sum of its sections, a unit the sum of its sections (the
--   goods only; the empty container and its pallet are exes_unit_weight).
-- * Barcodes are 64-bit integers; new ones are EAN-13 numbers with a valid check digit.

CREATE SCHEMA IF NOT EXISTS wms;

-- EAN-13 for an internal number: "2" (in-store numbering), eleven digits of n, check digit.
CREATE FUNCTION wms.ean13(n bigint) RETURNS bigint
LANGUAGE sql IMMUTABLE STRICT AS $$
  SELECT (body * 10 + (10 - (
           (SELECT sum(substr(body::text, i, 1)::int * CASE WHEN i % 2 = 0 THEN 3 ELSE 1 END)
              FROM generate_series(1, 12) AS i)) % 10) % 10)
    FROM (SELECT 200000000000 + (n % 100000000000) AS body) AS b
$$;

CREATE SEQUENCE wms.barcode_seq;

-- The next internal barcode that no storage unit, item or order holds yet: numbers
-- given by hand (imported or typed) are stepped over, so a barcode search never
-- matches two rows.
CREATE FUNCTION wms.new_barcode() RETURNS bigint
LANGUAGE plpgsql VOLATILE AS $$
DECLARE
  b bigint;
BEGIN
  LOOP
    b := wms.ean13(nextval('wms.barcode_seq'));
    EXIT WHEN NOT EXISTS (SELECT 1 FROM wms.exes WHERE exes_barcode = b)
          AND NOT EXISTS (SELECT 1 FROM wms.details WHERE details_barcode = b)
          AND NOT EXISTS (SELECT 1 FROM wms.orders WHERE orders_barcode = b);
  END LOOP;
  RETURN b;
END
$$;

-- Users, groups and the controls a group may not use -------------------------------------

-- Group 1 is the administrators' group; the rights page never lists it. The group's
-- name is users_group_name.
CREATE TABLE wms.users_group (
  users_group_id   serial PRIMARY KEY,
  users_group_name character varying(64) NOT NULL DEFAULT ''
);

CREATE TABLE wms.users (
  users_id         serial PRIMARY KEY,
  users_name       character varying(64) NOT NULL DEFAULT '',
  -- a crypto_pwhash_str hash (up to 127 characters); older rows may hold clear text
  users_pass       character varying(128) NOT NULL DEFAULT '',
  users_group_id   integer REFERENCES wms.users_group (users_group_id) ON DELETE SET NULL,
  users_image_file character varying(255) NOT NULL DEFAULT '',
  users_isadmin    boolean NOT NULL DEFAULT false
);

-- One row per forbidden control (its objectName) of a group; the row's key is
-- users_group_taboo_id, the group is users_group_taboo_group_id.
CREATE TABLE wms.users_group_taboo (
  users_group_taboo_id          serial PRIMARY KEY,
  users_group_taboo_group_id    integer NOT NULL
                                REFERENCES wms.users_group (users_group_id) ON DELETE CASCADE,
  users_group_taboo_compname    character varying(64) NOT NULL DEFAULT '',
  users_group_taboo_compcaption character varying(128) NOT NULL DEFAULT ''
);
CREATE INDEX users_group_taboo_group_idx ON wms.users_group_taboo (users_group_taboo_group_id);

-- Nomenclature items -----------------------------------------------------------------------

CREATE TABLE wms.details (
  details_id         serial PRIMARY KEY,
  details_barcode    bigint NOT NULL DEFAULT wms.new_barcode(),
  details_name       character varying(255) NOT NULL DEFAULT '',
  details_short_name character varying(128) NOT NULL DEFAULT '',
  details_type       character varying(64) NOT NULL DEFAULT '',
  details_group      character varying(64) NOT NULL DEFAULT '',
  details_state      character varying(64) NOT NULL DEFAULT '',
  details_weight     double precision NOT NULL DEFAULT 0 CHECK (details_weight >= 0),
  details_rem        text NOT NULL DEFAULT '',
  details_doc        character varying(255) NOT NULL DEFAULT '',
  details_chart      character varying(255) NOT NULL DEFAULT ''
);
CREATE INDEX details_barcode_idx ON wms.details (details_barcode);

-- A list the module keeps a table component for; nothing reads it.
CREATE TABLE wms.dir_det_details (
  dir_det_details_id serial PRIMARY KEY,
  details_id         integer REFERENCES wms.details (details_id) ON DELETE CASCADE,
  dir_det_name       character varying(255) NOT NULL DEFAULT ''
);

-- Storage units, their boxes and sections ---------------------------------------------------

CREATE TABLE wms.exes_types (
  exes_types_id                  serial PRIMARY KEY,
  exes_types_name                character varying(64) NOT NULL UNIQUE,
  exes_types_boxes_quantity      integer NOT NULL DEFAULT 1 CHECK (exes_types_boxes_quantity >= 0),
  exes_types_box_max_weight      double precision NOT NULL DEFAULT 0,
  exes_types_cont_palette_weight double precision NOT NULL DEFAULT 0
);

CREATE TABLE wms.exes_states (
  exes_states_id   serial PRIMARY KEY,
  exes_states_name character varying(64) NOT NULL UNIQUE
);

CREATE TABLE wms.exes (
  exes_id             serial PRIMARY KEY,
  exes_name           character varying(255) NOT NULL DEFAULT '',
  exes_short_name     character varying(64) NOT NULL DEFAULT '',
  exes_type           character varying(64) NOT NULL DEFAULT '',
  exes_state          character varying(64) NOT NULL DEFAULT '',
  exes_barcode        bigint NOT NULL DEFAULT wms.new_barcode(),
  -- the cargo number of the unit's pallet; 0 while it has none
  exes_pallete_num    integer NOT NULL DEFAULT 0 CHECK (exes_pallete_num >= 0),
  exes_boxes_quantity integer NOT NULL DEFAULT 0,
  exes_weight         double precision NOT NULL DEFAULT 0,
  exes_unit_weight    double precision NOT NULL DEFAULT 0,
  exes_rem            text NOT NULL DEFAULT ''
);
-- One pallet carries one unit: the queue and the barcode search find the unit by pallet.
CREATE UNIQUE INDEX exes_pallete_num_key ON wms.exes (exes_pallete_num) WHERE exes_pallete_num <> 0;

CREATE TABLE wms.boxes (
  boxes_id         serial PRIMARY KEY,
  boxes_exes_id    integer NOT NULL REFERENCES wms.exes (exes_id) ON DELETE CASCADE,
  boxes_num        character varying(31) NOT NULL DEFAULT '',
  -- index of the box inside a container, 0..3, for the unpacker
  boxes_int_num    integer NOT NULL DEFAULT 0,
  boxes_weight     double precision NOT NULL DEFAULT 0,
  boxes_max_weight double precision NOT NULL DEFAULT 0
);
CREATE INDEX boxes_exes_idx ON wms.boxes (boxes_exes_id);

CREATE TABLE wms.sections (
  sections_id                   serial PRIMARY KEY,
  sections_box_id               integer NOT NULL REFERENCES wms.boxes (boxes_id) ON DELETE CASCADE,
  sections_exe_id               integer REFERENCES wms.exes (exes_id) ON DELETE CASCADE,
  sections_num                  character varying(511) NOT NULL DEFAULT '',
  -- 0 while the section is assigned no item
  sections_details_id           integer NOT NULL DEFAULT 0,
  sections_details_name         character varying(255) NOT NULL DEFAULT '',
  sections_details_quantity     integer NOT NULL DEFAULT 0 CHECK (sections_details_quantity >= 0),
  sections_details_max_quantity integer NOT NULL DEFAULT 0,
  sections_weight               double precision NOT NULL DEFAULT 0,
  sections_max_weight           double precision NOT NULL DEFAULT 0
);
CREATE INDEX sections_box_idx ON wms.sections (sections_box_id);
CREATE INDEX sections_exe_idx ON wms.sections (sections_exe_id);
CREATE INDEX sections_details_idx ON wms.sections (sections_details_id);

-- Orders and the queue ----------------------------------------------------------------------

CREATE TABLE wms.orders_types (
  orders_types_id   serial PRIMARY KEY,
  orders_types_name character varying(32) NOT NULL UNIQUE
);

CREATE TABLE wms.orders (
  orders_id            serial PRIMARY KEY,
  orders_num           character varying(64) NOT NULL UNIQUE,
  orders_barcode       bigint NOT NULL DEFAULT wms.new_barcode(),
  orders_type          character varying(32) NOT NULL DEFAULT '',
  orders_executor_name character varying(64) NOT NULL DEFAULT '',
  orders_user_name     character varying(64) NOT NULL DEFAULT '',
  orders_users_id      integer,
  orders_rem           text NOT NULL DEFAULT '',
  orders_dt            timestamp without time zone NOT NULL DEFAULT now()
);

-- Order lines; the row's key is order_list_id, the order is order_list_orders_id.
CREATE TABLE wms.order_list (
  order_list_id               serial PRIMARY KEY,
  order_list_orders_id        integer NOT NULL REFERENCES wms.orders (orders_id) ON DELETE CASCADE,
  order_list_details_id       integer NOT NULL DEFAULT 0,
  order_list_details_barcode  bigint NOT NULL DEFAULT 0,
  order_list_details_name     character varying(255) NOT NULL DEFAULT '',
  order_list_details_quantity integer NOT NULL DEFAULT 0 CHECK (order_list_details_quantity >= 0),
  order_list_details_rem      text NOT NULL DEFAULT ''
);
CREATE INDEX order_list_orders_idx ON wms.order_list (order_list_orders_id);

-- Queue lines stay when their order is deleted: they are the record of what was done.
CREATE TABLE wms.queue (
  queue_id                    serial PRIMARY KEY,
  queue_dt                    timestamp without time zone NOT NULL DEFAULT now(),
  queue_priority              integer NOT NULL DEFAULT 0,
  queue_oper                  character varying(32) NOT NULL DEFAULT '',
  queue_orders_id             integer,
  queue_orders_num            character varying(64) NOT NULL DEFAULT '',
  queue_orders_executor_name  character varying(64) NOT NULL DEFAULT '',
  queue_details_id            integer NOT NULL DEFAULT 0,
  queue_details_barcode       bigint NOT NULL DEFAULT 0,
  queue_details_name          character varying(255) NOT NULL DEFAULT '',
  queue_details_rem           text NOT NULL DEFAULT '',
  queue_details_state         character varying(64) NOT NULL DEFAULT '',
  queue_details_quantity      integer NOT NULL DEFAULT 0 CHECK (queue_details_quantity >= 0),
  queue_details_quantity_done integer NOT NULL DEFAULT 0 CHECK (queue_details_quantity_done >= 0)
);
CREATE INDEX queue_open_idx ON wms.queue (queue_priority DESC, queue_dt)
  WHERE queue_details_quantity > queue_details_quantity_done;

-- Weights kept by the database -----------------------------------------------------------

CREATE FUNCTION wms.recalc_box_weight(box integer) RETURNS void
LANGUAGE sql AS $$
  UPDATE wms.boxes SET boxes_weight =
    COALESCE((SELECT sum(sections_weight) FROM wms.sections WHERE sections_box_id = box), 0)
   WHERE boxes_id = box
$$;

CREATE FUNCTION wms.recalc_exe_weight(exe integer) RETURNS void
LANGUAGE sql AS $$
  UPDATE wms.exes SET exes_weight =
    COALESCE((SELECT sum(sections_weight) FROM wms.sections WHERE sections_exe_id = exe), 0)
   WHERE exes_id = exe
$$;

-- A section's own weight follows its quantity and its item.
CREATE FUNCTION wms.sections_weight_row() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  NEW.sections_weight := NEW.sections_details_quantity *
    COALESCE((SELECT details_weight FROM wms.details WHERE details_id = NEW.sections_details_id), 0);
  RETURN NEW;
END
$$;
CREATE TRIGGER sections_weight_row BEFORE INSERT OR UPDATE ON wms.sections
  FOR EACH ROW EXECUTE FUNCTION wms.sections_weight_row();

-- The box and the unit of a changed section (old and new, when it moved) follow it.
CREATE FUNCTION wms.sections_weight_totals() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP IN ('UPDATE', 'DELETE') THEN
    PERFORM wms.recalc_box_weight(OLD.sections_box_id);
    PERFORM wms.recalc_exe_weight(OLD.sections_exe_id);
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') THEN
    IF TG_OP = 'INSERT' OR NEW.sections_box_id IS DISTINCT FROM OLD.sections_box_id THEN
      PERFORM wms.recalc_box_weight(NEW.sections_box_id);
    END IF;
    IF TG_OP = 'INSERT' OR NEW.sections_exe_id IS DISTINCT FROM OLD.sections_exe_id THEN
      PERFORM wms.recalc_exe_weight(NEW.sections_exe_id);
    END IF;
  END IF;
  RETURN NULL;
END
$$;
CREATE TRIGGER sections_weight_totals AFTER INSERT OR UPDATE OR DELETE ON wms.sections
  FOR EACH ROW EXECUTE FUNCTION wms.sections_weight_totals();

-- Whatever a client writes into the kept columns, the stored value is the computed one.
CREATE FUNCTION wms.boxes_weight_row() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  NEW.boxes_weight := COALESCE((SELECT sum(sections_weight) FROM wms.sections
                                 WHERE sections_box_id = NEW.boxes_id), 0);
  RETURN NEW;
END
$$;
CREATE TRIGGER boxes_weight_row BEFORE INSERT OR UPDATE ON wms.boxes
  FOR EACH ROW EXECUTE FUNCTION wms.boxes_weight_row();

CREATE FUNCTION wms.exes_weight_row() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  NEW.exes_weight := COALESCE((SELECT sum(sections_weight) FROM wms.sections
                                WHERE sections_exe_id = NEW.exes_id), 0);
  RETURN NEW;
END
$$;
CREATE TRIGGER exes_weight_row BEFORE INSERT OR UPDATE ON wms.exes
  FOR EACH ROW EXECUTE FUNCTION wms.exes_weight_row();

-- A new item weight reweighs every section holding the item (and so its box and unit).
CREATE FUNCTION wms.details_weight_changed() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.details_weight IS DISTINCT FROM OLD.details_weight THEN
    UPDATE wms.sections SET sections_weight = 0 WHERE sections_details_id = NEW.details_id;
  END IF;
  RETURN NULL;
END
$$;
CREATE TRIGGER details_weight_changed AFTER UPDATE ON wms.details
  FOR EACH ROW EXECUTE FUNCTION wms.details_weight_changed();

-- Free share of a pallet --------------------------------------------------------------------

-- The free share, 0..100 per cent, of the goods weight the pallet's storage unit may still
-- take (1000 kg less its empty container and pallet). A pallet that carries no storage unit,
-- or whose unit can take nothing, counts as 0: nothing can be placed on it.
CREATE FUNCTION wms.pallete_procent_free(cargo integer) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT COALESCE((
    SELECT CASE WHEN 1000 - exes_unit_weight <= 0 THEN 0
                ELSE greatest(0, least(100, floor(100 * (1 - exes_weight / (1000 - exes_unit_weight)))))::integer
           END
      FROM wms.exes WHERE exes_pallete_num = cargo AND cargo <> 0), 0)
$$;

-- Records of operations and machine errors ---------------------------------------------------

-- Made here as the program makes them on first use (it finds them and leaves them alone), so
-- that the report role's rights on them can be given with the schema.
CREATE TABLE wms.operations(index serial,starttime timestamp without time zone,endtime timestamp without time zone,oper integer,opertext character varying(64) NOT NULL,x integer,y integer,z integer,cargo integer,err integer,errcnt integer,users_name character varying(64),nostime integer,noscnt integer,zahvtime integer,zahvcnt integer,lifttime integer,liftcnt integer,acnt integer,CONSTRAINT operations_pkey PRIMARY KEY (index));
CREATE TABLE wms.carerrors(carerrors_id serial,operindex integer,err integer,errtext character varying(128) NOT NULL,oper integer,opertext character varying(64) NOT NULL,x integer,y integer,z integer,param integer,mtime timestamp without time zone,CONSTRAINT carerrors_pkey PRIMARY KEY (carerrors_id));
