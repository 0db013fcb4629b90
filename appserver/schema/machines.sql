-- Points of sale and the vending machines standing there. The machine
-- subsystem adds the rest of the machine's columns; the keys into the
-- reference directories, made later, are added by reference.sql.

create table tbPoint (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  subdivision_id integer,
  -- the operator of any day, and of Monday ... Sunday where it differs
  operator1_employee_id integer,
  operator1_1_employee_id integer,
  operator1_2_employee_id integer,
  operator1_3_employee_id integer,
  operator1_4_employee_id integer,
  operator1_5_employee_id integer,
  operator1_6_employee_id integer,
  operator1_7_employee_id integer,
  -- his deputy, the same way
  operator2_employee_id integer,
  operator2_1_employee_id integer,
  operator2_2_employee_id integer,
  operator2_3_employee_id integer,
  operator2_4_employee_id integer,
  operator2_5_employee_id integer,
  operator2_6_employee_id integer,
  operator2_7_employee_id integer,
  manager_employee_id integer,
  client_id integer,
  contract_id integer,
  priceType_id integer,
  pointType_id integer,
  phones varchar(200),
  contactPerson varchar(200),
  town varchar(100),
  -- opening hours, free text
  timetable varchar(1000),
  note blob sub_type text,
  -- per month
  serviceCost numeric(15, 2),
  -- sales on days off, per cent of a working day's
  holiday_sale_coeff numeric(15, 2),
  collection_day integer,
  payment_day integer,
  code varchar(50),
  tradeCollection numeric(15, 2),
  address varchar(500),
  address_postalCode varchar(10),
  address_regionCode varchar(10),
  address_region varchar(100),
  address_area varchar(100),
  address_areaType varchar(20),
  address_city varchar(100),
  address_cityType varchar(20),
  address_settlement varchar(100),
  address_settlementType varchar(20),
  address_street varchar(100),
  address_streetType varchar(20),
  address_house varchar(20),
  address_houseType varchar(20),
  address_block varchar(20),
  address_blockType varchar(20),
  address_flat varchar(20),
  address_flatType varchar(20),
  latitude double precision,
  longitude double precision,
  -- allowed deviation from the coordinates, metres
  radius integer,
  -- a type above 0: the point is served by a schedule; the point card saves
  -- a new point with no type at all (no schedule either)
  shedule_type smallint default 0,
  shedule_day_period integer,
  shedule_week_days integer,
  shedule_month_days integer,
  shedule_start_dt date,
  shedule_end_dt date,
  shedule_works_on_holiday smallint default 0 not null,
  shedule_serve_on_holiday smallint default 0 not null,
  -- service time of any day, and of Monday ... Sunday where it differs
  shedule_time varchar(20),
  shedule_time_1 varchar(20),
  shedule_time_2 varchar(20),
  shedule_time_3 varchar(20),
  shedule_time_4 varchar(20),
  shedule_time_5 varchar(20),
  shedule_time_6 varchar(20),
  shedule_time_7 varchar(20),
  constraint fk_tbPoint_client foreign key (client_id) references tbClient (id),
  constraint fk_tbPoint_contract foreign key (contract_id) references tbContract (id)
);

create table tbVM (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null,
  location varchar(200),
  point_id integer,
  vmModel_id integer,
  serialNumber varchar(50),
  constraint fk_tbVM_point foreign key (point_id) references tbPoint (id)
);
create index ix_tbVM_point on tbVM (point_id);
